// The savings chart of the plan screen: what a blue return saves against miscellaneous income at
// every side profit from 0 to 3,000,000 yen, as one SVG text, with its legend and its table.
import { yen, man, esc } from '../foundation/format.js';
import { savings } from '../tax/planner.js';
import { sideTax } from '../tax/estimate.js';

// View box 640 × 260; the plot area leaves room for the amounts left and the line names right.
const W = 640;
const H = 260;
const LEFT = 64;
const TOP = 14;
const PLOT_W = 456;
const PLOT_H = 210;
const X_MAX = 3000000;
const SAMPLE = 50000;
export const SAMPLES = X_MAX / SAMPLE; // 60 steps, 61 points
const Y_UNIT = 50000;
const MARK_FLIP = LEFT + PLOT_W - 90; // beyond this the marker's label goes left of its line
const END_GAP = 14; // the two line names never closer than one line of their text
const TABLE_X = [0, 100000, 200000, 300000, 500000, 1000000, 1500000, 2000000, 3000000];
export const CHART_NAME = '副業の所得ごとに、青色申告にすると雑所得より減る税額';

const n1 = (v) => (Math.round(v * 10) / 10).toFixed(1);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
export const xOf = (v) => LEFT + (v / X_MAX) * PLOT_W;

// The sample under a pointer at view-box x: nearest, halves up, held to the plot.
export const sampleAt = (vx) => clamp(Math.floor(((vx - LEFT) / PLOT_W) * SAMPLES + 0.5), 0, SAMPLES);

// Figures and scale of the chart for the salary used, the projected profit, the software cost and the year.
export function chartData(sal, P, cost, Y) {
  const xs = [];
  const a65 = [];
  const a10 = [];
  for (let i = 0; i <= SAMPLES; i++) {
    const s = savings(sal, i * SAMPLE, cost, Y);
    xs.push(i * SAMPLE);
    a65.push(s.a65);
    a10.push(s.a10);
  }
  const all = [...a65, ...a10];
  const ymax = Math.max(Y_UNIT, Math.ceil(Math.max(...all) / Y_UNIT) * Y_UNIT);
  const ymin = Math.min(0, Math.floor(Math.min(...all) / Y_UNIT) * Y_UNIT);
  const step = ymax > 200000 ? 100000 : 50000;
  const yOf = (v) => TOP + ((ymax - v) / (ymax - ymin)) * PLOT_H;
  const grid = [];
  for (let v = Math.ceil(ymin / step) * step; v <= ymax; v += step) grid.push({ v, y: yOf(v), label: man(v) });
  const pc = clamp(P, 0, X_MAX);
  const v = savings(sal, pc, cost, Y).a65;
  const x = xOf(pc);
  const left = x > MARK_FLIP;
  const marker = { pc, v, x, y: yOf(v), left, labelX: left ? x - 8 : x + 8, label: `見込み ${man(pc)}：${yen(v)}` };
  const table = TABLE_X.map((tx) => {
    const a = sideTax(sal, tx, 'zatsu', 0, Y);
    const b = sideTax(sal, tx, 'blue', 65, Y) + cost;
    return [tx, a, b, a - b];
  });
  return { xs, a65, a10, ymin, ymax, step, grid, marker, table, yOf, cost };
}

// The line names at the right end, pushed apart when the two lines end close together.
function endLabels(d) {
  let y65 = d.yOf(d.a65[SAMPLES]) + 4;
  let y10 = d.yOf(d.a10[SAMPLES]) + 4;
  if (Math.abs(y65 - y10) < END_GAP) {
    const mid = (y65 + y10) / 2;
    const up = d.a65[SAMPLES] >= d.a10[SAMPLES] ? -1 : 1;
    y65 = mid + (up * END_GAP) / 2;
    y10 = mid - (up * END_GAP) / 2;
  }
  return { y65, y10 };
}

const path = (d, ys) => 'M' + ys.map((v, i) => `${n1(xOf(d.xs[i]))},${n1(d.yOf(v))}`).join('L');

// What the marker says, for those who cannot see it.
export function chartSummary(d) {
  const m = d.marker;
  const change = m.v >= 0 ? `${yen(m.v)} 減る` : `${yen(-m.v)} 増える`;
  return `見込みの所得 ${man(m.pc)} では、青色65万円控除にすると雑所得より税額が ${change}試算です${d.cost !== 0 ? '（会計ソフト代を引いた額）' : ''}。所得ごとの数字は「数字を表で見る」の表にあります。`;
}

export function chartSvg(d) {
  const right = LEFT + PLOT_W;
  const bottom = TOP + PLOT_H;
  const m = d.marker;
  const ends = endLabels(d);
  const out = [
    `<svg class="chart" viewBox="0 0 ${W} ${H}" role="img" aria-label="${esc(CHART_NAME)}" aria-describedby="chartDesc">`,
    `<desc id="chartDesc">${esc(chartSummary(d))}</desc>`,
  ];
  for (const g of d.grid) {
    out.push(`<line class="ch-grid" x1="${LEFT}" x2="${right}" y1="${n1(g.y)}" y2="${n1(g.y)}"/>`);
    out.push(`<text class="ch-ylab" x="56" y="${n1(g.y + 4)}" text-anchor="end">${esc(g.label)}</text>`);
  }
  for (let v = 0; v <= X_MAX; v += 500000) {
    out.push(`<text class="ch-xlab" x="${n1(xOf(v))}" y="242" text-anchor="middle">${v / 10000}万</text>`);
  }
  const zero = n1(d.yOf(0));
  out.push(
    `<line class="ch-zero" x1="${LEFT}" x2="${right}" y1="${zero}" y2="${zero}"/>`,
    `<text class="ch-xlab ch-title" x="292" y="256" text-anchor="middle">副業の年間所得（収入−経費）</text>`,
    `<path class="ch-a10" d="${path(d, d.a10)}"/>`,
    `<path class="ch-a65" d="${path(d, d.a65)}"/>`,
    `<text class="ch-end" x="${n1(right + 8)}" y="${n1(ends.y65)}">青色65万円</text>`,
    `<text class="ch-end" x="${n1(right + 8)}" y="${n1(ends.y10)}">青色10万円</text>`,
    `<line class="ch-mark" x1="${n1(m.x)}" x2="${n1(m.x)}" y1="${TOP}" y2="${bottom}"/>`,
    `<circle class="ch-dot" cx="${n1(m.x)}" cy="${n1(m.y)}" r="5"/>`,
    `<text class="ch-mlab" id="chartMarkLabel" x="${n1(m.labelX)}" y="26" text-anchor="${m.left ? 'end' : 'start'}">${esc(m.label)}</text>`,
    `<line class="ch-hover" id="hx" x1="0" x2="0" y1="${TOP}" y2="${bottom}" visibility="hidden"/>`,
    `<rect id="hit" x="${LEFT}" y="${TOP}" width="${PLOT_W}" height="${PLOT_H}" fill="transparent"/>`,
    '</svg>',
  );
  return out.join('');
}

export function legendHtml(cost) {
  return `<span class="lg"><i class="lg-a65"></i>青色65万円控除${cost !== 0 ? '（ソフト代を引いた額）' : ''}</span>` +
    '<span class="lg"><i class="lg-a10"></i>青色10万円控除</span>';
}

export function tableHtml(d) {
  const head = '<thead><tr><th>副業の所得</th><th>雑所得の税</th><th>青色65万円の税</th><th>差</th></tr></thead>';
  const rows = d.table.map((r) => `<tr>${r.map((v) => `<td>${esc(yen(v))}</td>`).join('')}</tr>`).join('');
  return `${head}<tbody>${rows}</tbody>`;
}

// The tooltip of sample i: its profit and both savings.
export function tipHtml(d, i) {
  return `所得 ${esc(man(d.xs[i]))}<br>青色65万円：<b>${esc(yen(d.a65[i]))}</b><br>青色10万円：${esc(yen(d.a10[i]))}`;
}
