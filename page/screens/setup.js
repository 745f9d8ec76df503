// Situation screen: the yes/no questions with the second employer's salary, the municipality, and
// the names the user added to the entry form's lists.
import { S, saveSettings, rerender, screenHook } from '../foundation/state.js';
import { yc, setYc } from '../foundation/store.js';
import { isObj } from '../foundation/document.js';
import { esc, $ } from '../foundation/format.js';
import { storeAfterPause, focused } from '../foundation/typing.js';
import { QUESTIONS } from '../tax/questions.js';
import { cust } from '../model/vocab.js';
import { bizList } from '../model/totals.js';

const SUB_SAL_PAUSE = 400;
const CITY_PAUSE = 500;
const DISARM_AFTER = 3000;

const MARKUP = `
<section class="panel setup">
  <h2>あなたの状況</h2>
  <p class="small">ここでの答えで、判定とやることリストが変わります。状況は年によって変わるので、毎年見直してください。申告の区分とインボイス登録は「<a href="#" data-goto="plan">切り替え判断</a>」タブで選びます。</p>
  <div id="qs" class="qs"></div>
  <div id="subSalBox" class="sub-sal" hidden>
    <label for="subSal">年末調整をしていない側の給与の年収（額面・この年の分）</label>
    <input id="subSal" type="number" min="0" step="1000" inputmode="numeric" placeholder="例：150000" autocomplete="off">
    <p class="small">源泉徴収票の「支払金額」の欄の金額です。年の途中は見込みで入れておき、源泉徴収票が届いたら正しい金額に直してください。</p>
  </div>
  <div class="city">
    <label for="city">住民税を申告する市区町村</label>
    <input id="city" type="text" autocomplete="off">
  </div>
</section>
<section class="panel">
  <h2>自分で追加した項目</h2>
  <p class="small">名前は「<a href="#" data-goto="ledger">記録</a>」タブの各リストの最後にある「＋ 項目を追加…」から追加できます。ここで削除しても、すでに記録した内容はそのまま残ります。</p>
  <div id="customList" class="custom-list"></div>
</section>`;

const GROUPS = [
  ['biz', '事業', () => bizList()],
  ['income', '収益元', () => cust().income],
  ['expense', '支払先', () => cust().expense],
  ['accounts', '勘定科目', () => cust().accounts],
];

const names = (list) => (Array.isArray(list) ? list : []);

function questionRow(x, q) {
  const yes = !!q[x.key];
  const btn = (v, label, on) =>
    `<button type="button" data-q="${esc(x.key)}" data-v="${v}" aria-pressed="${on}"${on ? ' class="on"' : ''}>${label}</button>`;
  return `<div class="q qrow" data-key="${esc(x.key)}">
  <div class="q-text"><div class="q-q" id="q-${esc(x.key)}">${esc(x.q)}</div><div class="q-help">${esc(x.help)}</div></div>
  <div class="yn" role="group" aria-labelledby="q-${esc(x.key)}">${btn(1, 'はい', yes)}${btn(0, 'いいえ', !yes)}</div>
</div>`;
}

function chip(key, name) {
  return `<span class="chip">${esc(name)}<button type="button" class="chip-del" data-delcustom="${esc(key)}" data-name="${esc(name)}" aria-label="${esc(name)}を削除">×</button></span>`;
}

let qsMarkup = null;

// The question list is replaced only when it changes, so its buttons keep focus; the salary box
// travels with the row of the question it belongs to.
function renderQuestions(q) {
  const html = QUESTIONS.filter((x) => x.askIf(q)).map((x) => questionRow(x, q)).join('\n');
  if (html === qsMarkup) return;
  const list = $('qs');
  const box = $('subSalBox');
  list.after(box);
  list.innerHTML = html;
  qsMarkup = html;
  const row = list.querySelector('[data-key="multiSal"]');
  (row || list).after(box);
}

export function renderSetup() {
  const q = S.settings.q || {};
  renderQuestions(q);
  const box = $('subSalBox');
  box.hidden = !(!q.yearEnd && q.multiSal);
  const sub = $('subSal');
  if (!box.hidden && !focused(sub)) {
    const v = yc().subSal;
    sub.value = v == null ? '' : String(v);
  }
  const city = $('city');
  if (!focused(city)) city.value = typeof S.settings.city === 'string' ? S.settings.city : '';
  $('customList').innerHTML = GROUPS.map(([key, label, list]) => {
    const items = names(list());
    const body = items.length
      ? `<div class="chips">${items.map((n) => chip(key, n)).join('')}</div>`
      : '<div class="chips-none">まだありません</div>';
    return `<div class="custom-group"><div class="custom-label">${esc(label)}</div>${body}</div>`;
  }).join('');
}

// Whole yen, halves up, never below 0; an empty field means "not entered".
export function readSubSal(text, badInput = false) {
  const t = String(text).trim();
  if (t === '') return badInput ? 0 : null;
  const n = Number(t);
  return Number.isFinite(n) ? Math.max(0, Math.round(n)) : 0;
}

function onAnswer(el) {
  if (!S.settings.q) S.settings.q = {};
  S.settings.q[el.dataset.q] = el.dataset.v === '1';
  saveSettings();
  rerender();
}

function disarmLater(el) {
  setTimeout(() => {
    if (!el.isConnected) return;
    el.classList.remove('armed');
    el.textContent = '×';
  }, DISARM_AFTER);
}

// Entries that carry the name keep it; the name only leaves the choice lists.
export function deleteCustom(key, name) {
  if (key === 'biz') {
    S.settings.bizList = bizList().filter((x) => x !== name);
    return true;
  }
  if (key !== 'income' && key !== 'expense' && key !== 'accounts') return false;
  const c = cust();
  c[key] = names(c[key]).filter((x) => x !== name);
  if (key === 'expense' && isObj(c.acctMap)) delete c.acctMap[name];
  return true;
}

function onDelete(el) {
  if (!el.classList.contains('armed')) {
    el.classList.add('armed');
    el.textContent = '削除';
    disarmLater(el);
    return;
  }
  const key = el.dataset.delcustom;
  if (!deleteCustom(key, el.dataset.name)) return;
  saveSettings();
  renderSetup();
  // The entry form refills its lists; the other screens follow at the next render.
  screenHook('customDeleted', key);
}

function setup() {
  storeAfterPause($('subSal'), SUB_SAL_PAUSE, (el) => setYc({ subSal: readSubSal(el.value, el.validity.badInput) }));
  storeAfterPause($('city'), CITY_PAUSE, (el) => {
    S.settings.city = el.value.trim();
    saveSettings();
    rerender();
  });
}

export default {
  name: 'setup',
  order: 70,
  tab: 'setup',
  markup: MARKUP,
  setup,
  render: renderSetup,
  click: { q: onAnswer, delcustom: onDelete },
};
