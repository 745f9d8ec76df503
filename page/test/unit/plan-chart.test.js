import test from 'node:test';
import assert from 'node:assert/strict';
import { chartData, chartSvg, chartSummary, sampleAt } from '../../screens/plan-chart.js';

const SAL = 4000000;

test('chart scale, grid and marker for the planner cases', () => {
  const cases = [
    { cost: 0, P: 1000000, ymin: 0, ymax: 300000, step: 100000, grid: ['0万円', '10万円', '20万円', '30万円'], x: 216, left: false, label: '見込み 100万円：106,861円' },
    { cost: 30000, P: 1000000, ymin: -50000, ymax: 250000, step: 100000, grid: ['0万円', '10万円', '20万円'], x: 216, left: false },
    { cost: 200000, P: 2500000, ymin: -200000, ymax: 100000, step: 50000,
      grid: ['-20万円', '-15万円', '-10万円', '-5万円', '0万円', '5万円', '10万円'], x: 444, left: true },
    { cost: 0, P: -300000, x: 64, left: false, label: '見込み 0万円：0円' },
    { cost: 0, P: 5000000, x: 520, left: true },
  ];
  for (const w of cases) {
    const d = chartData(SAL, w.P, w.cost, 2026);
    const at = `cost ${w.cost} P ${w.P}`;
    if ('ymin' in w) assert.deepEqual([d.ymin, d.ymax, d.step], [w.ymin, w.ymax, w.step], at);
    if (w.grid) assert.deepEqual(d.grid.map((g) => g.label), w.grid, at);
    assert.equal(d.marker.x, w.x, at);
    assert.equal(d.marker.left, w.left, at);
    assert.equal(d.marker.labelX, w.left ? w.x - 8 : w.x + 8, at);
    if (w.label) assert.equal(d.marker.label, w.label, at);
  }
});

test('chart figures: 61 samples, the peak and the line ends, the table', () => {
  const d = chartData(SAL, 1000000, 0, 2026);
  assert.equal(d.xs.length, 61);
  const peak = Math.max(...d.a65);
  assert.deepEqual([peak, d.xs[d.a65.indexOf(peak)]], [265116, 2750000]);
  assert.deepEqual([d.a65[60], d.a10[60]], [197730, 30420]);
  // Grid lines run from the plot's top (ymax) to its bottom.
  assert.deepEqual([d.grid.at(-1).y, d.grid[0].y], [14, 224]);
  assert.deepEqual(chartData(SAL, 1000000, 30000, 2026).table[0], [0, 0, 30000, -30000]);
  assert.deepEqual(d.table.map((r) => r[0]), [0, 100000, 200000, 300000, 500000, 1000000, 1500000, 2000000, 3000000]);
  assert.deepEqual(d.table[5], [1000000, 159729, 52868, 106861]);
});

test('pointer position to sample: nearest, halves up, held to the plot', () => {
  const cases = [[216, 20], [219.7, 20], [219.8, 21], [64, 0], [0, 0], [520, 60], [640, 60], [68, 1]];
  for (const [vx, i] of cases) assert.equal(sampleAt(vx), i, String(vx));
});

test('the drawing: paths with one decimal, line names apart, a text alternative with the saving', () => {
  const svg = chartSvg(chartData(SAL, 1000000, 0, 2026));
  assert.match(svg, /<path class="ch-a65" d="M64\.0,224\.0L71\.6,[\d.]+L/);
  const ends = (s) => [...s.matchAll(/<text class="ch-end" x="528\.0" y="([\d.]+)">/g)].map((m) => Number(m[1]));
  // Line ends at 197,730 and 30,420 in a range of 300,000: the names sit 4 below each end.
  assert.deepEqual(ends(svg), [89.6, 206.7]);
  // A software cost that brings both ends together (27,730 and 30,420) keeps the names a line
  // apart, the higher end's name on top.
  const [y65, y10] = ends(chartSvg(chartData(SAL, 1000000, 170000, 2026)));
  assert.ok(y65 - y10 >= 14 - 0.1, `${y65} ${y10}`);
  assert.equal(chartSummary(chartData(SAL, 1000000, 0, 2026)),
    '見込みの所得 100万円 では、青色65万円控除にすると雑所得より税額が 106,861円 減る試算です。所得ごとの数字は「数字を表で見る」の表にあります。');
  assert.match(chartSummary(chartData(SAL, 0, 200000, 2026)), /税額が 200,000円 増える試算です（会計ソフト代を引いた額）。/);
});
