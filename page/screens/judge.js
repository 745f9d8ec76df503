// Judgement screen: the year's filing mode, the three verdicts, the figures and meter of the
// 200,000-yen test, the reason lines, and under them the next-due block of the to-do list.
import { yen, man, esc, $ } from '../foundation/format.js';
import { renderNextDue } from './todos.js';

export const MODE_NAME = { zatsu: '雑所得（業務）', white: '事業所得・白色申告', blue: '事業所得・青色申告' };

const LINE = 200000;
const CARDS = [
  ['income', '所得税の確定申告'],
  ['jumin', '住民税の申告'],
  ['cons', '消費税の申告'],
];

const MARKUP = `
<p class="mode-line" id="modeLine"></p>
<p class="small judge-note">判定は、国税庁などが公表しているルールに入力内容を当てはめた目安です。</p>
<div class="three" id="verdicts"></div>
<div class="two judge-panels">
  <section class="panel">
    <h2>20万円ラインまで</h2>
    <div class="figs">
      <div class="fig"><div class="fig-k">収入</div><div class="fig-v num" id="fIncome"></div></div>
      <div class="fig"><div class="fig-k">経費</div><div class="fig-v num" id="fExpense"></div></div>
      <div class="fig"><div class="fig-k" id="fProfitK"></div><div class="fig-v num" id="fProfit"></div></div>
    </div>
    <div class="meter" role="presentation"><div class="fill" id="meterFill"></div><div class="mark" id="meterLine"><span id="meterLabel">20万円</span></div></div>
    <div class="meter-scale num"><span>0円</span><span id="meterMax"></span></div>
    <p class="headroom" id="headroom"></p>
    <p class="small">判定に使うのは売上ではなく所得です。ゲーム・note・アフィリエイトなど、給与以外の副収入をすべて合計して判定します。20万円ちょうどは「超えない」扱いです。</p>
  </section>
  <section class="panel">
    <h2>判定の理由</h2>
    <ul class="why" id="why"></ul>
    <h3 class="next-due-h">次の期限</h3>
    <div id="nextDue"></div>
  </section>
</div>`;

export function modeLineHtml(Y, c) {
  let mode = MODE_NAME[c.mode] || MODE_NAME.zatsu;
  if (c.mode === 'blue') mode += c.applied ? `（控除${c.blue}万円）` : '（承認申請が未提出）';
  return `${esc(Y)}年分の申告区分：<b>${esc(mode)}</b>\u3000<a href="#" data-goto="plan">切り替え判断を見る</a>`;
}

// The scale runs from 0 to at least 300,000 yen and keeps 15 % room above the judged amount, in 50,000-yen steps.
export const meterMax = (judged) => Math.max(300000, Math.ceil((judged * 1.15) / 50000) * 50000);
const pct = (v) => `${Math.min(100, Math.max(0, v * 100))}%`;

const card = (v, title) => `<div class="panel verdict">
  <div class="stamp ${esc(v.cls)}">${esc(v.s)}</div>
  <div class="verdict-body"><div class="verdict-title">${esc(title)}</div><div class="verdict-v">${esc(v.v)}</div><div class="verdict-sub">${esc(v.sub)}</div></div>
</div>`;

export function renderJudge(t, j, c) {
  $('verdicts').innerHTML = CARDS.map(([k, title]) => card(j[k], title)).join('');
  $('fIncome').textContent = yen(t.income);
  $('fExpense').textContent = yen(t.expense);
  $('fProfit').textContent = yen(j.judged);
  $('fProfitK').textContent = c.mode === 'blue' && c.applied ? '判定に使う所得（10万円控除後）' : '所得（収入−経費）';

  const max = meterMax(j.judged);
  const fill = $('meterFill');
  fill.style.width = pct(j.judged / max);
  fill.classList.toggle('over', j.judged > LINE);
  $('meterLine').style.left = pct(LINE / max); // the label rides on the line
  $('meterMax').textContent = man(max);
  $('headroom').innerHTML = j.judged > LINE
    ? `20万円を <b class="num">${esc(yen(j.judged - LINE))}</b> 超えています。`
    : `20万円ラインまで あと <b class="num">${esc(yen(LINE - j.judged))}</b>`;
  $('why').innerHTML = j.why.map((w) => `<li>${esc(w)}</li>`).join('');
}

export default {
  name: 'judge',
  order: 10,
  tab: 'judge',
  markup: MARKUP,
  render({ t, j, c, year }) {
    $('modeLine').innerHTML = modeLineHtml(year, c);
    renderJudge(t, j, c);
    renderNextDue(t, j);
  },
};
