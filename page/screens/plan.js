// Plan screen: the year's filing mode and its companions, the switch estimate with its slider,
// recommendation, comparison and savings chart, the business-likeness checks, the deadlines of a
// switch and the invoice advice.
import { S, saveSettings, rerender } from '../foundation/state.js';
import { setYc } from '../foundation/store.js';
import { yen, esc, $ } from '../foundation/format.js';
import { SOURCES, SRC_TYPES, srcType, cust } from '../model/vocab.js';
import { blueLevels } from '../tax/deadlines.js';
import { fmtDY } from '../tax/dates.js';
import { EVAL, planOf } from '../tax/planner.js';
import { kisoSteps } from '../tax/estimate.js';
import { chartData, chartSvg, legendHtml, tableHtml, tipHtml, sampleAt, xOf } from './plan-chart.js';

const MODES = [
  ['zatsu', '雑所得（今のまま）', '手続き不要。帳簿は簡単でよい。赤字は給与と相殺できない。'],
  ['white', '事業所得・白色', '開業届を出す。赤字は給与と相殺できる。特別控除なし。'],
  ['blue', '事業所得・青色', '開業届＋青色申告承認申請。最大65万円の控除。複式簿記が必要。'],
];

const evalRow = (x) => `<label class="eval-row"><input type="checkbox" data-eval="${esc(x.key)}">
  <span><span class="eval-text">${esc(x.text)}</span><span class="eval-help">${esc(x.help)}</span></span></label>`;

const MARKUP = `
<section class="panel plan-mode">
  <h2 id="modeTitle"></h2>
  <p class="small">記録はそのままです。区分を切り替えると、判定・やること・申告に使う数字がその区分で計算し直されます。区分は年ごとに選べます。</p>
  <div class="three modes" id="modes" role="group" aria-labelledby="modeTitle">
${MODES.map(([m, title, desc]) => `    <button type="button" class="mode-btn" data-mode="${m}" aria-pressed="false"><b>${esc(title)}</b><span>${esc(desc)}</span></button>`).join('\n')}
  </div>
  <div class="biz-fields" id="bizFields">
    <label class="field"><span>開業日（開業届に書く日）</span><input type="date" id="kaigyo"></label>
    <label class="field" id="blueLvlRow"><span>青色申告特別控除</span><select id="blueLvl"></select></label>
    <label class="check"><input type="checkbox" id="kaigyoDone">開業届を出した</label>
    <label class="check" id="appliedRow"><input type="checkbox" id="blueApplied">青色申告承認申請書を出した</label>
  </div>
  <p class="mode-warn" id="modeWarn" hidden></p>
</section>

<section class="panel plan-est">
  <h2>青色申告にすると、いくら変わるか</h2>
  <div class="plan-inputs">
    <label class="field"><span>本業の年収（額面・税率の目安に使う）</span><input type="number" id="salary" min="0" step="10000" placeholder="例：4000000" inputmode="numeric"></label>
    <label class="field"><span>会計ソフトの年額（使わないなら0）</span><input type="number" id="softCost" min="0" step="1000" inputmode="numeric"></label>
  </div>
  <div class="field proj">
    <label for="projN" id="projLabel">副業の年間所得の見込み（収入−経費）</label>
    <div class="proj-row">
      <input type="range" id="projR" min="-500000" max="3000000" step="10000" aria-labelledby="projLabel">
      <input type="number" id="projN" step="10000" inputmode="numeric" aria-describedby="projHint">
    </div>
    <p class="small proj-hint" id="projHint"></p>
  </div>
  <div class="reco" id="reco"></div>
  <div class="compare" id="compare"></div>
  <h3 class="chart-h">所得ごとの差（雑所得と比べて、税金が減る額）</h3>
  <div class="legend" id="chartLegend"></div>
  <div class="chart-box" id="chartBox"></div>
  <p class="small" id="chartNote"></p>
  <details class="chart-more">
    <summary>数字を表で見る</summary>
    <div class="table-scroll"><table class="list chart-table" id="chartTable"></table></div>
  </details>
</section>

<div class="two plan-two">
  <section class="panel">
    <h2>事業所得と認められやすさ</h2>
    <p class="small">開業届を出すだけで事業所得になるわけではありません。税務署は、規模・継続性・帳簿の有無などから判断します。帳簿がなく、収入が年300万円以下の場合は、原則として雑所得とされます（所得税基本通達35-2）。</p>
    <div class="eval-list" id="evalList">
${EVAL.map(evalRow).join('\n')}
    </div>
    <p class="eval-result">判定：<span class="level" id="evalLevel"></span></p>
    <p class="eval-level-text" id="evalText"></p>
  </section>
  <section class="panel">
    <h2>切り替えの期限</h2>
    <ol class="timeline" id="timeline"></ol>
  </section>
</div>

<section class="panel plan-inv">
  <h2>インボイス登録の判断</h2>
  <p>登録するかどうかは「誰に売っているか」でほぼ決まります。収益元ごとに相手を選んでください。</p>
  <div class="table-scroll"><table class="list src-types">
    <thead><tr><th>収益元</th><th>主な相手</th><th class="amt" id="invYearHead"></th></tr></thead>
    <tbody id="srcTypeBody"></tbody>
  </table></div>
  <label class="check"><input type="checkbox" id="b2bAsk" aria-describedby="b2bAskHelp">取引先の会社からインボイス登録を求められている</label>
  <p class="small check-help" id="b2bAskHelp">法人向けの制作やコンサルを受けると求められることが多いです。</p>
  <div class="reco" id="invReco"></div>
  <label class="check"><input type="checkbox" id="invReg">インボイスに登録している（この年）</label>
  <div id="invFromRow" hidden><label class="field"><span>登録の効力が始まる日</span><input type="date" id="invFrom"></label></div>
</section>

<p class="small plan-foot">この試算は目安です。税額は、扶養家族、医療費控除、ふるさと納税などによって変わります。開業届やインボイス登録の前に、税務署の無料相談か税理士に確認してください。</p>`;

// ---- typed numbers: stored 400 ms after the last keystroke, or at once when the field is left ----

const TYPE_DELAY = 400;
const pending = new Map(); // field id → timer

const plan = () => S.settings.plan;
// A field's number, or null when it is empty (a number field also reads empty while its text is not a number).
const typed = (el) => (el.value === '' || !Number.isFinite(Number(el.value)) ? null : Math.round(Number(el.value)));

// Each returns whether it stored anything.
const STORE = {
  salary(v) {
    plan().salary = v == null ? null : Math.max(0, v);
    return true;
  },
  softCost(v) {
    plan().softCost = v == null ? null : Math.max(0, v);
    return true;
  },
  projN(v) {
    if (v == null) return false; // emptying the field keeps the stored projection
    setProj(v);
    return true;
  },
};

function setProj(v) {
  const p = plan();
  if (!p.proj || typeof p.proj !== 'object') p.proj = {};
  p.proj[String(S.year)] = v;
}

function commit(id) {
  clearTimeout(pending.get(id));
  pending.delete(id);
  const stored = STORE[id](typed($(id)));
  if (stored) saveSettings();
  return stored;
}

function onType(ev) {
  const id = ev.target.id;
  clearTimeout(pending.get(id));
  pending.set(id, setTimeout(() => commit(id) && rerender(), TYPE_DELAY));
}

// A press elsewhere moves the focus first. Rebuilding the screen under the pressed button would
// swallow its click, so the redraw then waits until the press is over (or a moment, for presses
// whose release goes to a pop-up such as a select's list).
let pressing = false; // within the task of a pointer press
let redrawTimer = null;
const PRESS_WAIT = 1500;

function redrawSoon() {
  clearTimeout(redrawTimer);
  redrawTimer = setTimeout(redrawNow, PRESS_WAIT);
}

function redrawNow() {
  if (redrawTimer == null) return;
  clearTimeout(redrawTimer);
  redrawTimer = null;
  rerender();
}

function onPress() {
  pressing = true;
  setTimeout(() => (pressing = false));
}

function onRelease() {
  if (redrawTimer != null) setTimeout(redrawNow); // after the click that ends this press
}

function onLeave(ev) {
  const id = ev.target.id;
  const stored = pending.has(id) && commit(id);
  // An emptied projection stored nothing, but the field shows the stored one again.
  if (!stored && !(id === 'projN' && ev.target.value === '')) return;
  if (pressing) redrawSoon();
  else rerender();
}

function onSlide(ev) {
  const v = Number(ev.target.value);
  clearTimeout(pending.get('projN'));
  pending.delete('projN');
  $('projN').value = String(v);
  setProj(v);
  saveSettings();
  rerender();
}

// ---- render ----

// A text field keeps what the user is typing: not while it has the focus or a value waiting to be stored.
function setField(id, v) {
  const el = $(id);
  if (document.activeElement === el || pending.has(id)) return;
  el.value = v == null ? '' : String(v);
}

// Replaces a container's markup; a control inside that had the focus gets it back in its new form.
function refill(el, html, focusSel) {
  const had = el.contains(document.activeElement) ? focusSel(document.activeElement) : null;
  el.innerHTML = html;
  if (had) (el.querySelector(had.sel) || el.querySelector(had.fallback))?.focus();
}

let lvlMarkup = '';

function renderMode(Y, c, warnings) {
  $('modeTitle').textContent = `${Y}年分の申告区分`;
  for (const b of document.querySelectorAll('#modes [data-mode]')) b.setAttribute('aria-pressed', String(b.dataset.mode === c.mode));
  $('bizFields').hidden = c.mode === 'zatsu';
  $('blueLvlRow').hidden = c.mode !== 'blue';
  $('appliedRow').hidden = c.mode !== 'blue';
  const levels = blueLevels(Y);
  const chosen = levels.some(([lv]) => lv === Number(c.blue)) ? Number(c.blue) : 65;
  const html = levels.map(([lv, label]) => `<option value="${lv}">${esc(label)}</option>`).join('');
  const sel = $('blueLvl');
  if (html !== lvlMarkup) {
    sel.innerHTML = html;
    lvlMarkup = html;
  }
  sel.value = String(chosen);
  setField('kaigyo', c.kaigyo);
  $('kaigyoDone').checked = !!c.kaigyoDone;
  $('blueApplied').checked = !!c.applied;
  const warn = $('modeWarn');
  warn.textContent = warnings.join(' ');
  warn.hidden = warnings.length === 0;
}

const PROJ_MIN = -500000;
const PROJ_MAX = 3000000;

function renderInputs(t, p) {
  const s = plan();
  setField('salary', s.salary);
  setField('softCost', s.softCost == null ? 0 : s.softCost);
  $('projR').value = String(Math.min(PROJ_MAX, Math.max(PROJ_MIN, p.P)));
  setField('projN', p.P);
  $('projHint').textContent =
    `この年の記録上の所得は ${yen(t.profit)}。スライダーで「もし年間これくらいなら」を試せます。` +
    (p.salaryAssumed ? ' 本業の年収が未入力のため、年収400万円として計算しています。' : '');
}

const recoHtml = (headline, lines, note) =>
  `<p class="rt">${esc(headline)}</p>${lines.map((l) => `<p>${esc(l)}</p>`).join('')}${note ? `<p class="small reco-note">${esc(note)}</p>` : ''}`;

const list = (items) => `<ul>${items.map((x) => `<li>${esc(x)}</li>`).join('')}</ul>`;

function card(row, p) {
  const current = row.mode === p.c.mode;
  const soft = row.mode === 'blue' && p.cost !== 0 ? '（ソフト代込み）' : '';
  return `<article class="opt${row.best ? ' best' : ''}" data-card="${row.mode}" tabindex="-1" aria-label="${esc(row.name)}">
  ${row.best ? '<span class="opt-tag">試算で最少</span>' : ''}
  <h3>${esc(row.name)}</h3>
  <p class="opt-k">副業で増える税金の目安${soft}</p>
  <p class="big">${esc(yen(row.tax))}</p>
  <p class="opt-diff">${esc(row.diff)}</p>
  <dl class="opt-dl">
    <dt>特別控除</dt><dd>${esc(row.deduction)}</dd>
    <dt>手続き</dt><dd>${esc(row.steps)}</dd>
    <dt>帳簿</dt><dd>${esc(row.books)}</dd>
    <dt>赤字</dt><dd>${esc(row.loss)}</dd>
  </dl>
  <div class="opt-pc">
    <div><h4 class="good">良い点</h4>${list(row.good)}</div>
    <div><h4 class="bad">注意点</h4>${list(row.bad)}</div>
  </div>
  <button type="button" class="btn opt-set${current ? ' primary' : ''}" data-mode="${row.mode}"${current ? ' disabled' : ''}>${current ? 'この年の区分に設定中' : 'この年の区分にする'}</button>
</article>`;
}

// The card whose button was pressed keeps the focus, although its button is now disabled.
const cardFocus = (el) => {
  const m = el.closest('[data-card]')?.dataset.card;
  return m ? { sel: `[data-card="${m}"] button:not([disabled])`, fallback: `[data-card="${m}"]` } : null;
};

// The income sources of the year's entries, then the user's own, then the first five built-in ones.
function invoiceSources(list) {
  const names = [];
  for (const e of list) if (e.kind === 'income' && typeof e.source === 'string') names.push(e.source);
  const own = Array.isArray(cust().income) ? cust().income.filter((x) => typeof x === 'string') : [];
  return [...new Set([...names, ...own, ...SOURCES.income.slice(0, 5)])];
}

function srcRow(name, amount) {
  const type = srcType(name);
  const opts = Object.entries(SRC_TYPES)
    .map(([k, label]) => `<option value="${k}"${k === type ? ' selected' : ''}>${esc(label)}</option>`)
    .join('');
  return `<tr><td>${esc(name)}</td><td><select data-srctype="${esc(name)}" aria-label="${esc(name)}の相手">${opts}</select></td><td class="amt num">${esc(yen(amount))}</td></tr>`;
}

const srcFocus = (el) => {
  const name = el.getAttribute('data-srctype');
  return name == null ? null : { sel: `[data-srctype="${CSS.escape(name)}"]` };
};

function renderInvoice(t, list, p) {
  $('invYearHead').textContent = `${p.Y}年の収入`;
  const by = t.bySrc || {};
  const rows = invoiceSources(list).map((n) => srcRow(n, Object.hasOwn(by, n) ? by[n].amt : 0));
  refill($('srcTypeBody'), rows.join(''), srcFocus);
  $('b2bAsk').checked = !!plan().b2bAsk;
  $('invReco').innerHTML = recoHtml(p.invoice.headline, p.invoice.lines, p.invoice.note);
  $('invReg').checked = !!p.c.invoice;
  $('invFromRow').hidden = !p.c.invoice;
  setField('invFrom', p.c.invoiceFrom);
}

// ---- chart ----

const man = (v) => `${v / 10000}万円`;

// The note under the chart: how the estimate is made and where year Y's basic deduction steps down.
export function chartNote(Y) {
  const head = '本業の年収から、所得税・復興特別所得税・住民税を概算しています（社会保険料は年収の15%と仮定）。';
  const steps = kisoSteps(Y);
  if (steps.length === 0) return head;
  const where = steps.map((s, i) => `${man(s.over)}を超えると${i === 0 ? `基礎控除が${man(s.from)}から` : ''}${man(s.to)}に`).join('、');
  return `${head}年収と副業の所得の合計が${where}下がるため（${Y}年分）、線はそこで段になります。青色の控除で所得がこの境目を下回ると、控除の効果が大きくなります。`;
}

let chart = null; // the figures of the chart on screen, for the pointer

export function drawChart(sal, P, cost, Y) {
  chart = chartData(sal, P, cost, Y);
  $('chartBox').innerHTML = chartSvg(chart) + '<div class="tip" id="tip" hidden></div>';
  $('chartLegend').innerHTML = legendHtml(cost);
  $('chartTable').innerHTML = tableHtml(chart);
}

const TIP_W = 170;

function onChartPointer(ev) {
  const svg = $('chartBox').querySelector('svg');
  if (!chart || !svg || ev.target.id !== 'hit') return hideTip();
  const r = svg.getBoundingClientRect();
  const i = sampleAt(((ev.clientX - r.left) / r.width) * 640);
  const x = xOf(chart.xs[i]);
  const hx = $('hx');
  hx.setAttribute('x1', x.toFixed(1));
  hx.setAttribute('x2', x.toFixed(1));
  hx.setAttribute('visibility', 'visible');
  const tip = $('tip');
  tip.innerHTML = tipHtml(chart, i);
  tip.style.top = '8px';
  tip.style.left = `${Math.min((x / 640) * r.width + 12, r.width - TIP_W)}px`;
  tip.hidden = false;
}

function hideTip() {
  $('hx')?.setAttribute('visibility', 'hidden');
  const tip = $('tip');
  if (tip) tip.hidden = true;
}

// ---- the screen ----

export function renderPlan(t, list) {
  clearTimeout(redrawTimer); // this render is the one a press was waiting for
  redrawTimer = null;
  const p = planOf(t, list);
  renderMode(p.Y, p.c, p.warnings);
  renderInputs(t, p);
  $('reco').innerHTML = recoHtml(p.reco.headline, p.reco.reasons);
  refill($('compare'), p.rows.map((r) => card(r, p)).join(''), cardFocus);
  drawChart(p.sal, p.P, p.cost, p.Y);
  $('chartNote').textContent = chartNote(p.Y);
  const answers = plan().eval || {};
  for (const box of document.querySelectorAll('#evalList [data-eval]')) box.checked = !!answers[box.dataset.eval];
  const badge = $('evalLevel');
  badge.className = `level ${p.level.lv}`;
  badge.textContent = p.level.name;
  $('evalText').textContent = p.level.text;
  $('timeline').innerHTML = p.timeline
    .map((x) => `<li${x.past ? ' class="past"' : ''}><time>${esc(fmtDY(x.date))}</time><span>${esc(x.text)}</span></li>`)
    .join('');
  renderInvoice(t, list, p);
}

const yearSetting = (id, key, read) => $(id).addEventListener('change', (ev) => setYc({ [key]: read(ev.target) }));

function setup() {
  yearSetting('kaigyo', 'kaigyo', (el) => el.value);
  yearSetting('blueLvl', 'blue', (el) => Number(el.value));
  yearSetting('kaigyoDone', 'kaigyoDone', (el) => el.checked);
  yearSetting('blueApplied', 'applied', (el) => el.checked);
  yearSetting('invReg', 'invoice', (el) => el.checked);
  yearSetting('invFrom', 'invoiceFrom', (el) => el.value);
  $('b2bAsk').addEventListener('change', (ev) => {
    plan().b2bAsk = ev.target.checked;
    saveSettings();
    rerender();
  });
  for (const id of Object.keys(STORE)) {
    $(id).addEventListener('input', onType);
    $(id).addEventListener('blur', onLeave);
  }
  $('projR').addEventListener('input', onSlide);
  window.addEventListener('pointerdown', onPress, true);
  window.addEventListener('pointerup', onRelease, true);
  window.addEventListener('pointercancel', onRelease, true);
  const box = $('chartBox');
  box.addEventListener('pointermove', onChartPointer);
  box.addEventListener('pointerleave', hideTip);
}

export default {
  name: 'plan',
  order: 40,
  tab: 'plan',
  markup: MARKUP,
  setup,
  render({ t, list }) {
    renderPlan(t, list);
  },
  click: {
    mode(el) {
      setYc({ mode: el.dataset.mode });
    },
  },
  change: {
    eval(el) {
      const p = plan();
      if (!p.eval || typeof p.eval !== 'object') p.eval = {};
      p.eval[el.dataset.eval] = el.checked;
      saveSettings();
      rerender();
    },
    srctype(el) {
      // Defined, not assigned: a source may be named like a property of every object.
      Object.defineProperty(S.settings.srcType, el.getAttribute('data-srctype'), {
        value: el.value, enumerable: true, writable: true, configurable: true,
      });
      saveSettings();
      rerender();
    },
  },
};
