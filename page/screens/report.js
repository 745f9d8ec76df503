// Report screen: the figures the user copies into the return for the year's mode, the balance
// sheet of an approved blue return, the depreciation table, the business breakdown, the journal,
// the CSV buttons, and the steps of entering the figures on the tax agency's site.
import { S, isDemo } from '../foundation/state.js';
import { yen, esc, $ } from '../foundation/format.js';
import { totals, bizNames, bizOf, bizLabel } from '../model/totals.js';
import { carryAssets, assetEntries } from '../model/depreciation.js';
import { depTable, balanceSheet } from '../model/books.js';
import { journal } from '../model/journal.js';
import { csv, journalCsv, ledgerCsv, evidenceCsv, CSV_NAME } from '../exchange/year-csv.js';
import { saveFile } from '../exchange/save-file.js';
import { FILE_URL, outLink } from './links.js';
import { pagerMarkup, showPage, setupPager } from './pager.js';

const CSV_TYPE = 'text/csv';
const SAMPLE_LABEL = '記録を追加すると保存できます';
const CSV_LABEL = '記録をCSVで保存';
// Journal rows on one page, as many as the ledger's (about two window heights): a year of thousands
// of entries has thousands of them, and the rows' style and layout are what showing them costs.
export const JOURNAL_PAGE = 30;

const MARKUP = `
<div class="two report">
  <section class="panel report-main">
    <h2 id="reportTitle"></h2>
    <p id="reportLead" class="small"></p>
    <p class="forms-link"><button type="button" class="btn" data-forms="open">申告書の形で見る</button></p>
    <div class="scroll-x" tabindex="0"><table class="list rep-table">
      <thead id="repHead"></thead><tbody id="repBody"></tbody><tfoot id="repFoot"></tfoot>
    </table></div>
    <div class="figs rep-figures" id="repFigures"></div>
    <div id="bsBox"></div>
    <div id="depBox"></div>
    ${pagerMarkup('depPager', '減価償却費の計算のページ')}
    <div id="bizBox"></div>
    <details id="journalBox" class="journal-box" hidden>
      <summary>仕訳帳を画面で見る</summary>
      <div class="scroll-x" tabindex="0" id="journalView"></div>
      ${pagerMarkup('journalPager', '仕訳帳のページ')}
    </details>
    <div class="csv-actions">
      <button type="button" class="btn" id="dlCsv" data-csv="records">${CSV_LABEL}</button>
      <button type="button" class="btn" id="dlJournal" data-csv="journal" hidden>仕訳帳をCSVで保存</button>
      <button type="button" class="btn" id="dlLedger" data-csv="ledger" hidden>総勘定元帳をCSVで保存</button>
      <button type="button" class="btn" id="copyCsv" data-csv="copy">CSVをコピー</button>
      <button type="button" class="btn" id="dlEvidence" data-csv="evidence">証憑一覧をCSVで保存</button>
    </div>
    <p class="status" id="csvMsg" role="status"></p>
    <div id="acctExport"></div>
    <textarea id="csvBox" class="csv-box" rows="6" readonly hidden aria-label="記録のCSV"></textarea>
  </section>
  <section class="panel report-steps">
    <h2>入力の手順</h2>
    <ol id="repSteps" class="steps"></ol>
    <p id="repNote" class="small"></p>
  </section>
</div>`;

const amt = (v) => `<td class="num r">${esc(yen(v))}</td>`;
const fig = (label, value, cls = '') =>
  `<div class="fig"><div class="fig-k">${esc(label)}</div><div class="fig-v num${cls}">${value}</div></div>`;

// ---- depreciation table and business breakdown ----

// Write-off rows on one page: each costs as much layout as a ledger row, and ten years of equipment
// make a table of a hundred. On paper every row shows: the return is filled in from it.
export const DEP_PAGE = 20;
const depAt = { page: 0, year: null };
let printing = false;

// The page on show of one of the report's lists; another year starts on the first.
function pageIn(at, Y) {
  if (at.year !== Y) at.page = 0;
  at.year = Y;
  return at.page;
}

function depHtml(rows, caption) {
  if (!rows.length) return '';
  const body = rows
    .map((r) => `<tr><td>${esc(r.name)}</td><td class="num">${esc(r.month)}</td>${amt(r.cost)}<td>${esc(r.method)}</td>` +
      `${amt(r.dep)}<td class="num r">${esc(r.ratio)}%</td>${amt(r.deductible)}${amt(r.bookValue)}</tr>`)
    .join('');
  return `<h3>減価償却費の計算</h3>
<p class="small">青色申告決算書・収支内訳書の「減価償却費の計算」欄に入力する数字です。</p>
<div class="scroll-x" tabindex="0"><table class="list dep-table" id="depTable" tabindex="-1"><caption class="sr-only">${esc(caption)}</caption>` +
    `<thead><tr><th>資産</th><th>取得</th><th class="r">取得価額</th><th>方法</th>` +
    `<th class="r">本年分の償却費</th><th class="r">事業の割合</th><th class="r">経費に入れる額</th><th class="r">期末の未償却残高</th></tr></thead>
<tbody>${body}</tbody></table></div>`;
}

function renderDep() {
  const Y = Number(S.year);
  const rows = depTable(Y);
  const page = pageIn(depAt, Y);
  // On paper every row is on one page; the page on show stays for the screen.
  const size = printing ? Math.max(1, rows.length) : DEP_PAGE;
  const { span, caption } = showPage($('depPager'), rows.length, printing ? 0 : page, size, '件', '減価償却費の計算');
  if (!printing) depAt.page = span.page;
  $('depBox').innerHTML = depHtml(rows.slice(span.from, span.to), caption);
}

function turnDep(step) {
  depAt.page += step;
  renderDep();
  return $('depTable');
}

function printAll(on) {
  printing = on;
  if (depAt.year !== null) renderDep();
}

// A carried asset counts in the row of its own business, which gets a row even when no entry of
// the year carries it, so the rows always add up to the total.
// One pass sorts the entries to their businesses: a year may hold thousands.
export function bizRows(list, carry) {
  const names = bizNames([...list, ...carry]);
  const parts = new Map(names.map((name) => [name, { list: [], carry: [] }]));
  for (const e of list) parts.get(bizOf(e))?.list.push(e);
  for (const e of carry) parts.get(bizOf(e))?.carry.push(e);
  return names.map((name) => {
    const t = totals(parts.get(name).list, parts.get(name).carry);
    return { name, income: t.income, expense: t.expense, profit: t.profit };
  });
}

function bizHtml(t, list, carry) {
  const rows = bizRows(list, carry);
  if (!rows.length) return '';
  const tr = (label, r, tag = 'td') =>
    `<tr><${tag}>${esc(label)}</${tag}>${amt(r.income)}${amt(r.expense)}${amt(r.profit)}</tr>`;
  return `<h3>事業ごとの内訳</h3>
<div class="scroll-x" tabindex="0"><table class="list biz-table"><thead><tr><th>事業</th><th class="r">収入</th><th class="r">経費</th><th class="r">所得</th></tr></thead>
<tbody>${rows.map((r) => tr(bizLabel(r.name), r)).join('')}</tbody>
<tfoot>${tr('合計', t, 'th')}</tfoot></table></div>
<p class="small">申告では、同じ種類の所得を合計して書きます（事業所得は事業所得どうし、雑所得は雑所得どうし）。事業によって所得の種類が分かれる場合は、税務署や税理士に確認してください。</p>`;
}

export function renderDepAndBiz(t, list) {
  const Y = Number(S.year);
  const carry = isDemo() ? [] : carryAssets(Y);
  renderDep();
  $('bizBox').innerHTML = bizHtml(t, list, carry);
}

// ---- the figures of each mode ----

function zatsuHtml(t) {
  const src = Object.entries(t.bySrc);
  const body = src.length
    ? src.map(([name, b]) => `<tr><td>${esc(name)}</td>${amt(b.amt)}<td class="num r">${b.wh ? esc(yen(b.wh)) : '—'}</td></tr>`).join('')
    : '<tr><td colspan="3" class="empty">収入の記録がありません。</td></tr>';
  return {
    head: '<tr><th>収益元（支払者）</th><th class="r">収入金額</th><th class="r">源泉・外国税</th></tr>',
    body,
    foot: `<tr><th>収入の合計</th>${amt(t.income)}${amt(t.wh)}</tr>`,
    figures: fig('必要経費', esc(yen(t.expense))) + fig('所得金額', esc(yen(t.profit))) + fig('差し引かれた税', esc(yen(t.wh))),
  };
}

function businessHtml(t, ded, okBlue, blue) {
  // Largest first; a stable sort keeps equal amounts in their order.
  const accts = Object.entries(t.byAcct).sort((a, b) => b[1] - a[1]);
  const payers = Object.entries(t.bySrc);
  const payerText = payers.length ? payers.map(([name, b]) => `${esc(name)} ${esc(yen(b.amt))}`).join('<br>') : '—';
  return {
    head: '<tr><th>科目</th><th class="r">金額</th></tr>',
    body: `<tr class="strong"><td>売上（収入）金額</td>${amt(t.income)}</tr>` +
      accts.map(([a, v]) => `<tr><td>${esc(a)}</td>${amt(v)}</tr>`).join(''),
    foot: `<tr><th>経費の合計</th>${amt(t.expense)}</tr><tr><th>差引金額（収入−経費）</th>${amt(t.profit)}</tr>` +
      (okBlue ? `<tr><th>青色申告特別控除（${esc(blue)}万円まで）</th>${amt(ded)}</tr>` : ''),
    figures: fig('事業所得の金額', esc(yen(t.profit - ded))) + fig('差し引かれた税', esc(yen(t.wh))) +
      fig('支払者ごとの内訳', payerText, ' payers'),
  };
}

function bsHtml(t, Y) {
  const b = balanceSheet(t, Y);
  const td = (v) => `<td class="num r">${esc(v)}</td>`;
  const assets = b.hasAssets
    ? `<td>工具器具備品など</td>${amt(b.openBV)}${amt(b.endBV)}<td>元入金</td>${amt(b.openBV)}`
    : `<td></td><td></td><td></td><td>元入金</td>${td('0円')}`;
  return `<h3>貸借対照表（12月31日）</h3>
<p class="small">売上は個人の口座に入り、経費は個人のお金で払ったものとして、事業主貸・事業主借で整理した表です。事業用の口座に残高を持たせる場合は、会計ソフトで帳簿をつけるほうが確実です。</p>
<div class="scroll-x" tabindex="0"><table class="list bs-table"><thead><tr><th>資産の部</th><th class="r">期首</th><th class="r">期末</th><th>負債・資本の部</th><th class="r">期末</th></tr></thead>
<tbody><tr><td>事業主貸</td>${td('—')}${amt(b.kashi)}<td>事業主借</td>${amt(b.kari)}</tr>
<tr>${assets}</tr>
<tr><td></td><td></td><td></td><td>青色申告特別控除前の所得金額</td>${amt(b.profit)}</tr></tbody>
<tfoot><tr><th>合計</th>${amt(b.openBV)}${amt(b.left)}<th>合計</th>${amt(b.right)}</tr></tfoot></table></div>`;
}

// ---- steps and note ----

const ZATSU_STEPS = [
  'を開き、「作成開始」→ スマホ・マイナンバーカードでのe-Taxが最短。',
  '「所得税」を選び、給与所得は勤務先の源泉徴収票をそのまま入力。',
  '「雑所得（業務）」を選び、左の表の収益元ごとに収入金額と源泉徴収税額を入力。必要経費は合計額を入力。',
  '住民税の欄で「給与・公的年金等以外の所得に係る住民税の徴収方法」を選ぶ（自分で納付／給与から差引き）。',
  '内容を確認して送信。納付が出たら3月15日までに納付するか、振替納税を申し込む。',
];

function businessSteps(okBlue) {
  return [
    'で「決算書・収支内訳書」を選ぶ（その後、確定申告書に進む）。' + (okBlue ? '65万円控除はe-Taxでの提出が条件です。' : ''),
    okBlue
      ? '「青色申告決算書（一般用）」を選び、左の表の売上と科目ごとの経費を入力。'
      : '「収支内訳書（一般用）」を選び、左の表の売上と科目ごとの経費を入力。',
    okBlue ? '貸借対照表に、左の期首・期末の金額を入力。' : '事業所得の金額が確定申告書に自動で反映される。',
    '給与所得は源泉徴収票をそのまま入力。住民税の徴収方法（自分で納付／給与から差引き）を選ぶ。',
    '送信後、納付が出たら3月15日までに納付するか、振替納税を申し込む。',
  ];
}

const NOTE = {
  zatsu: '確定申告をしない年は、左の表と経費の合計を持って住んでいる市区町村へ住民税の申告をします。',
  blue: '帳簿（仕訳帳・総勘定元帳）は提出しませんが、7年間の保存が必要です。左のボタンでCSVに書き出し、データフォルダに保管してください。',
  white: '白色でも収入と経費の帳簿の記帳・保存が必要です。',
};

function stepsHtml(steps) {
  const link = outLink(FILE_URL.nta, '確定申告書等作成コーナー');
  return steps.map((s, i) => `<li>${i === 0 ? link : ''}${esc(s)}</li>`).join('');
}

// ---- the journal on screen, built only while it is open, a page at a time ----

const JOURNAL_HEAD = '<tr><th>日付</th><th>借方科目</th><th class="r">借方金額</th><th>貸方科目</th><th class="r">貸方金額</th><th>摘要</th></tr>';

// The rows of one page; `caption` names the part on show for assistive technology.
export function journalHtml(rows, caption = '仕訳帳') {
  if (!rows.length) return '<p class="small">この年の仕訳はありません。</p>';
  const body = rows
    .map(([date, dr, dAmt, cr, cAmt, text]) =>
      `<tr><td class="num">${esc(date)}</td><td>${esc(dr)}</td>${amt(dAmt)}<td>${esc(cr)}</td>${amt(cAmt)}<td>${esc(text)}</td></tr>`)
    .join('');
  return `<table class="list journal-table" id="journalTable" tabindex="-1"><caption class="sr-only">${esc(caption)}</caption>` +
    `<thead>${JOURNAL_HEAD}</thead><tbody>${body}</tbody></table>`;
}

let lastList = [];
// The journal last built, kept for the page turns and later openings until the year, its entries
// or the stored assets (which write off into it) change; the page on show and the year it belongs
// to (another year starts on the first page).
let built = { list: null, year: null, assets: null, rows: [] };
const journalAt = { page: 0, year: null };

function renderJournal() {
  const box = $('journalBox');
  if (box.hidden || !box.open) return;
  const Y = Number(S.year);
  const assets = assetEntries();
  if (built.list !== lastList || built.year !== Y || built.assets !== assets) {
    built = { list: lastList, year: Y, assets, rows: journal(lastList, Y) };
  }
  const { rows } = built;
  const { span, caption } = showPage($('journalPager'), rows.length, pageIn(journalAt, Y), JOURNAL_PAGE, '件', '仕訳帳');
  journalAt.page = span.page;
  $('journalView').innerHTML = journalHtml(rows.slice(span.from, span.to), caption);
}

function turnJournal(step) {
  journalAt.page += step;
  renderJournal();
  return $('journalTable');
}

// ---- the whole screen ----

export function renderReport(t, j, c, list) {
  renderDepAndBiz(t, list);
  const Y = Number(S.year);
  const demo = isDemo();
  const sample = demo ? '（サンプル）' : '';
  const zatsu = c.mode !== 'white' && c.mode !== 'blue';
  const okBlue = c.mode === 'blue' && !!c.applied;
  let part;
  if (zatsu) {
    $('reportTitle').textContent = `${Y}年分 雑所得（業務）の内訳${sample}`;
    $('reportLead').textContent = '確定申告書等作成コーナーでも、市区町村の住民税申告書でも、支払者（収益元）ごとに入力します。';
    part = zatsuHtml(t);
  } else {
    const ded = c.mode === 'blue' ? j.deduction : 0;
    $('reportTitle').textContent = `${Y}年分 ${okBlue ? '青色申告決算書（損益計算書）' : '収支内訳書'}の数字${sample}`;
    $('reportLead').textContent = okBlue
      ? 'e-Taxの決算書作成画面で、科目ごとに入力します。売上は「売上（収入）金額」、経費は科目ごとの欄へ。'
      : '収支内訳書（一般用）の科目ごとに入力します。' + (c.mode === 'blue' ? '青色申告承認申請が未提出のため、白色として出しています。' : '');
    part = businessHtml(t, ded, okBlue, c.blue);
  }
  $('repHead').innerHTML = part.head;
  $('repBody').innerHTML = part.body;
  $('repFoot').innerHTML = part.foot;
  $('repFigures').innerHTML = part.figures;
  $('bsBox').innerHTML = okBlue ? bsHtml(t, Y) : '';
  $('repSteps').innerHTML = stepsHtml(zatsu ? ZATSU_STEPS : businessSteps(okBlue));
  $('repNote').textContent = zatsu ? NOTE.zatsu : okBlue ? NOTE.blue : NOTE.white;

  const books = c.mode === 'blue';
  $('dlJournal').hidden = !books;
  $('dlLedger').hidden = !books;
  $('journalBox').hidden = !books;
  lastList = list;
  renderJournal();
  dropCopy();
  // The sample label has nothing more to say once the user has records of their own.
  const dl = $('dlCsv');
  if (!demo && dl.textContent === SAMPLE_LABEL) dl.textContent = CSV_LABEL;
}

// ---- CSV buttons ----

// The copied text belongs to the moment of the copy: it goes with a newer drawing and when the tab
// is left (a year of thousands of lines costs a long layout each time the tab is shown again).
function dropCopy() {
  const box = $('csvBox');
  box.hidden = true;
  box.value = '';
}

// The year's stored entries of the last render; none in sample mode, whose entries never leave the page.
const storedList = () => (isDemo() ? [] : lastList);

async function copyRecords(btn) {
  const box = $('csvBox');
  box.value = csv(storedList()).slice(1);
  box.hidden = false;
  try {
    await navigator.clipboard.writeText(box.value);
    btn.textContent = 'コピーしました';
  } catch {
    box.focus();
    box.select();
    btn.textContent = '選択した文字をコピーしてください';
  }
}

function onCsv(btn) {
  const what = btn.dataset.csv;
  if (what === 'copy') return copyRecords(btn);
  const Y = S.year;
  if (isDemo()) {
    if (what === 'records') btn.textContent = SAMPLE_LABEL;
    return;
  }
  const make = { records: csv, journal: journalCsv, ledger: ledgerCsv, evidence: evidenceCsv };
  const text = make[what](storedList());
  saveFile(CSV_NAME[what](Y), text, CSV_TYPE, 'csvMsg');
}

export default {
  name: 'report',
  order: 50,
  tab: 'report',
  markup: MARKUP,
  setup() {
    $('journalBox').addEventListener('toggle', renderJournal);
    setupPager($('journalPager'), turnJournal);
    setupPager($('depPager'), turnDep);
    window.addEventListener('beforeprint', () => printAll(true));
    window.addEventListener('afterprint', () => printAll(false));
  },
  render({ t, j, c, list }) {
    renderReport(t, j, c, list);
  },
  leave: dropCopy,
  click: { csv: onCsv },
};
