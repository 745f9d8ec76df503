// The return's forms on screen and on paper: the pages of 青色申告決算書 or 収支内訳書 and the side
// income's lines of 申告書 第一表・第二表, filled in from the books, opened from the report tab.
// A box with a figure opens the list of what makes it up; each stored entry there opens in the
// entry form. Built only while the view is open.
import { S, isDemo, gotoTab } from '../foundation/state.js';
import { yen, grouped, esc, $ } from '../foundation/format.js';
import { buildForms } from '../tax/forms.js';
import { DEP_COLUMNS, RENT_COLUMNS, INTEREST_COLUMNS, CUSTOMER_COLUMNS, DAINI_COLUMNS, CUSTOMER_ROWS, STATEMENT_VERSION } from '../tax/form-layouts.js';
import { editEntry } from './entry-form.js';

// Items listed under an opened box: a box of a busy year holds thousands of entries.
export const ITEMS_SHOWN = 20;

const MARKUP = `
<section id="formsView" class="panel forms-view" hidden aria-labelledby="formsTitle">
  <div class="forms-bar">
    <button type="button" class="btn" data-forms="close">← 申告に使う数字に戻る</button>
    <button type="button" class="btn" data-forms="print">印刷する</button>
  </div>
  <h2 id="formsTitle" tabindex="-1"></h2>
  <p id="formsLead" class="small"></p>
  <div id="formsBody"></div>
</section>`;

let open = false;
let lastView = null;
let openBox = null; // key of the box whose items are listed

// A figure as the forms write it: grouped digits, a minus sign for a loss, nothing for a blank box.
const num = (v) => (v == null ? '' : (v < 0 ? '−' : '') + grouped(Math.abs(Math.round(v))));

// ---- one box ----

// A cell with a figure: a button that lists the items behind it when there are any. Its name
// begins with the figure it shows, then says which box it is.
function boxCell(key, box, label, cls = 'fnum') {
  if (!box || box.amount == null) return `<td class="${cls}"></td>`;
  const n = box.items ? box.items.length : 0;
  if (!n) return `<td class="${cls}">${esc(num(box.amount))}</td>`;
  const expanded = openBox === key;
  return `<td class="${cls}"><button type="button" class="box-fig" data-box="${esc(key)}" aria-expanded="${expanded}"` +
    ` aria-controls="bx-${esc(key)}" aria-label="${esc(`${num(box.amount)} ${label} 内訳${n}件`)}">${esc(num(box.amount))}</button></td>`;
}

function itemsRow(key, box, label, span) {
  if (openBox !== key || !box || !box.items?.length) return '';
  // In date order (entries of one date keep theirs); the write-off of the year comes on 31 December.
  const items = [...box.items].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  const shown = items.slice(0, ITEMS_SHOWN);
  const demo = isDemo();
  const li = shown
    .map((i) => {
      const note = i.note ? `<span class="it-note">${esc(i.note)}</span>` : '';
      const go = !demo && i.id != null
        ? `<button type="button" class="btn small" data-formedit="${esc(i.id)}" aria-label="${esc(`記録を開く ${i.date} ${i.text}`)}">記録を開く</button>`
        : '';
      return `<li><span class="it-date num">${esc(i.date)}</span><span class="it-text">${esc(i.text)}${note}</span>` +
        `<span class="it-amt num">${esc(yen(i.amount))}</span>${go}</li>`;
    })
    .join('');
  const count = items.length > ITEMS_SHOWN
    ? `全${items.length}件のうち、日付の早いものから${ITEMS_SHOWN}件を表示しています。ほかは「記録」タブで確かめられます。`
    : `全${items.length}件`;
  return `<tr class="box-items"><td colspan="${span}"><div id="bx-${esc(key)}" class="items" role="group" aria-labelledby="bh-${esc(key)}">` +
    `<p id="bh-${esc(key)}" class="items-head" tabindex="-1">${esc(label)} ${esc(yen(box.amount))} の内訳（${esc(count)}）</p>` +
    `<ul>${li}</ul><button type="button" class="btn small" data-box="${esc(key)}">内訳を閉じる</button></div></td></tr>`;
}

// ---- tables ----

// The numbered boxes of a page: number, label, figure. Group rows are headings.
function boxTable(id, caption, rows) {
  const body = rows
    .map((r, i) => {
      if (r.group) return `<tr class="grp"><th colspan="3" scope="colgroup">${esc(r.group)}</th></tr>`;
      const key = `${id}-${i}`;
      const label = r.label || '（空欄）';
      const note = r.note ? `<span class="box-note">${esc(r.note)}</span>` : '';
      return `<tr${r.label ? '' : ' class="blank"'}><td class="no">${esc(r.no)}</td><th scope="row">${esc(label)}${note}</th>` +
        `${boxCell(key, r, `${r.no} ${label}`)}</tr>${itemsRow(key, r, `${r.no} ${label}`, 3)}`;
    })
    .join('');
  return `<table class="form-table boxes"><caption>${esc(caption)}</caption>` +
    `<thead><tr><th scope="col" class="no">番号</th><th scope="col">科目</th><th scope="col" class="fnum">金額（円）</th></tr></thead><tbody>${body}</tbody></table>`;
}

// A grid of the form (columns of text and figures). A cell is text, or { box } for a figure.
function gridTable(id, caption, cols, rows, { foot = [], wide = false } = {}) {
  const head = cols.map((c) => `<th scope="col">${esc(c)}</th>`).join('');
  const line = (cells, i, tag) => {
    const key = `${id}-${i}`;
    let boxed = null;
    const tds = cells
      .map((c, k) => {
        if (c && typeof c === 'object' && 'box' in c) {
          const ck = `${key}-${k}`;
          if (openBox === ck) boxed = { key: ck, box: c.box, label: c.label };
          return boxCell(ck, c.box, c.label, 'fnum');
        }
        return k === 0 && tag === 'th' ? `<th scope="row">${esc(c)}</th>` : `<td>${esc(c)}</td>`;
      })
      .join('');
    const rowHtml = `<tr${tag === 'th' ? ' class="sum"' : ''}>${tds}</tr>`;
    return rowHtml + (boxed ? itemsRow(boxed.key, boxed.box, boxed.label, cols.length) : '');
  };
  const body = rows.length ? rows.map((r, i) => line(r, i, 'td')).join('') : `<tr><td colspan="${cols.length}" class="none">記入するものはありません</td></tr>`;
  const tfoot = foot.length ? `<tfoot>${foot.map((r, i) => line(r, `f${i}`, 'th')).join('')}</tfoot>` : '';
  return `<div class="scroll-x" tabindex="0" role="region" aria-label="${esc(caption)}"><table class="form-table grid${wide ? ' wide' : ''}"><caption>${esc(caption)}</caption>` +
    `<thead><tr>${head}</tr></thead><tbody>${body}</tbody>${tfoot}</table></div>`;
}

const fig = (box, label) => ({ box, label });
const blankNote = (title, why) => `<h4>${esc(title)}</h4><p class="small blank-part">${esc(why)}</p>`;

// ---- the parts the pages share ----

function customersPart(f, id) {
  const c = f.customers;
  const rows = c.top.map((r) => [r.name, '', fig(r, `売上先 ${r.name}`)]);
  const foot = [
    [`上記以外の売上先の計（${c.rest.count}件）`, '', fig(c.rest, '上記以外の売上先の計')],
    ['計（①）', '', fig(c.total, '売上（収入）金額の計')],
  ];
  return gridTable(id, '売上（収入）金額の明細', CUSTOMER_COLUMNS, rows, { foot }) +
    `<p class="small">売上の多い${CUSTOMER_ROWS}つの収益元です。所在地・登録番号は、取引先の分かるものを書き足してください。</p>`;
}

function rentPart(f, id) {
  const rows = f.rents.map((r) => [r.payee, r.place, fig(r.paid, `${r.payee} 賃借料`), fig(r.share, `${r.payee} 必要経費算入額`)]);
  return gridTable(id, '地代家賃の内訳', RENT_COLUMNS, rows) +
    (rows.length ? '<p class="small">支払先は記録の収益元・支払先、賃借物件はメモです。住所は書き足してください。</p>' : '');
}

// Interest paid, by payee; the loan's balance is not in the books.
function interestPart(f, id) {
  const rows = f.interest.map((r) => [r.payee, '', fig(r.paid, `${r.payee} 利子割引料`), fig(r.share, `${r.payee} 必要経費算入額`)]);
  return gridTable(id, '利子割引料の内訳（金融機関を除く）', INTEREST_COLUMNS, rows) +
    (rows.length ? '<p class="small">期末現在の借入金の残高は、帳簿にないため書き足してください。金融機関からの借入れの分は書きません。</p>' : '');
}

function depPart(f, id) {
  const rows = f.dep.map((r) => [
    r.name, r.qty, r.month, fig({ amount: r.cost, items: [] }), fig({ amount: r.base, items: [] }), r.method, r.life, r.rate, r.period,
    fig({ amount: r.dep, items: [] }), '', fig({ amount: r.dep, items: [] }), `${r.ratio}%`,
    fig({ amount: r.deductible, items: r.items }, `${r.name} 本年分の必要経費算入額`), fig({ amount: r.bookValue, items: [] }), r.note,
  ]);
  const sum = (k) => f.dep.reduce((s, r) => s + r[k], 0);
  const foot = f.dep.length
    ? [['計', '', '', fig({ amount: sum('cost'), items: [] }), '', '', '', '', '', fig({ amount: sum('dep'), items: [] }), '',
      fig({ amount: sum('dep'), items: [] }), '', fig({ amount: sum('deductible'), items: f.dep.flatMap((r) => r.items) }, '必要経費算入額の計'),
      fig({ amount: sum('bookValue'), items: [] }), '']]
    : [];
  return gridTable(id, '減価償却費の計算', DEP_COLUMNS, rows, { foot, wide: true });
}

function page(id, title, sub, inner) {
  const stamp = isDemo() ? '<span class="sample-mark" aria-hidden="true">サンプル</span>' : '';
  return `<section class="form-page" id="fp-${id}" aria-labelledby="fh-${id}">` +
    `<header class="form-head"><h3 id="fh-${id}">${esc(title)}</h3><p class="form-sub">${esc(sub)}</p>${stamp}</header>${inner}</section>`;
}

// ---- 青色申告決算書 ----

// 2ページ's calculation, ⑥〜⑨ as the form prints them: one block for the 65万円 and 55万円 levels,
// another for the rest (10万円). Nothing here is real-estate income, so ⑥ and ⑧ stay empty or 0.
function deductionPart(f) {
  const base = f.pl.find((r) => r.no === '㊸');
  const high = f.level >= 55;
  const lim = high ? '65万円又は55万円' : '10万円';
  const rows = [
    ['⑥', '本年分の不動産所得の金額（青色申告特別控除額を差し引く前の金額）', null],
    ['⑦', '青色申告特別控除前の所得金額（1ページ「損益計算書」の㊸欄の金額。赤字のときは0）', Math.max(0, base.amount)],
    ['⑧', `${lim}と⑥のいずれか少ない方の金額（不動産所得から差し引かれる青色申告特別控除額です。）`, 0],
    ['⑨', `青色申告特別控除額（「${lim}−⑧」と⑦のいずれか少ない方の金額）`, f.deduction],
  ];
  const body = rows.map(([no, label, v]) => `<tr><td class="no">${no}</td><th scope="row">${esc(label)}</th><td class="fnum">${esc(num(v))}</td></tr>`).join('');
  return `<table class="form-table calc"><caption>青色申告特別控除額の計算（${esc(high ? `${lim}の青色申告特別控除を受ける場合` : '上記以外の場合')}）</caption>` +
    `<thead><tr><th scope="col" class="no">番号</th><th scope="col">項目</th><th scope="col" class="fnum">金額（円）</th></tr></thead><tbody>${body}</tbody></table>` +
    `<p class="small">⑨は1ページの㊹へ移します。この年の控除の限度は${esc(f.level)}万円として計算しています。</p>`;
}

function monthsPart(f, id) {
  const rows = f.months.map((m) => [`${m.month}月`, fig(m, `${m.month}月の売上`), '']);
  const total = { amount: f.totals.income, items: f.customers.total.items };
  const foot = [['家事消費等', '', ''], ['雑収入', '', ''], ['計', fig(total, '月別売上の計'), '']];
  return gridTable(id, '月別売上（収入）金額及び仕入金額', ['月', '売上（収入）金額', '仕入金額'], rows, { foot });
}

function sheetPart(f, id) {
  const s = f.sheet;
  const n = Math.max(s.assets.length, s.liabilities.length);
  const cellsOf = (r) => (r
    ? [r.label || '', fig(r.open, `${r.label} 期首`), fig(r.end, `${r.label} 期末`)]
    : ['', '', '']);
  const rows = [];
  for (let i = 0; i < n; i++) rows.push([...cellsOf(s.assets[i]), ...cellsOf(s.liabilities[i])]);
  const foot = [['合計', fig({ amount: s.assetTotal.open, items: [] }), fig({ amount: s.assetTotal.end, items: [] }),
    '合計', fig({ amount: s.liabilityTotal.open, items: [] }), fig({ amount: s.liabilityTotal.end, items: [] })]];
  const c = s.carry;
  return gridTable(id, '貸借対照表（資産負債調）', ['資産の部 科目', '1月1日（期首）', '12月31日（期末）', '負債・資本の部 科目', '1月1日（期首）', '12月31日（期末）'], rows, { foot }) +
    `<p class="small">元入金は前年末の数字から：元入金 ${esc(yen(c.capital))} ＋ 事業主借 ${esc(yen(c.kari))} ＋ 青色申告特別控除前の所得金額 ${esc(yen(c.profit))} − 事業主貸 ${esc(yen(c.kashi))} ＝ ${esc(yen(c.result))}（期首の資産の総額から負債の総額を引いた額と同じです）。` +
    '売上は個人の口座に入り、経費は個人のお金で払ったものとして、事業主貸・事業主借で整理しています。</p>';
}

function kessan(f) {
  const Y = f.year;
  const sub = `${Y}年分　${STATEMENT_VERSION}の様式`;
  const p1 = page('k1', '青色申告決算書（一般用）1ページ　損益計算書', sub, boxTable('k1', '損益計算書', f.pl));
  const p2 = page('k2', '青色申告決算書（一般用）2ページ', sub,
    monthsPart(f, 'k2m') +
    blankNote('給料賃金の内訳', '人を雇っていないため記入しません。') +
    blankNote('専従者給与の内訳', '家族への給与はないものとして記入しません。') +
    rentPart(f, 'k2r') +
    blankNote('貸倒引当金繰入額の計算', '売掛金を帳簿に持たないため記入しません。') +
    deductionPart(f));
  const p3 = page('k3', '青色申告決算書（一般用）3ページ', sub,
    customersPart(f, 'k3c') + blankNote('仕入金額の明細', '仕入れのない副業では記入しません。') + depPart(f, 'k3d') +
    interestPart(f, 'k3i') +
    blankNote('税理士・弁護士等の報酬・料金の内訳', 'この帳簿には報酬の支払先の区別がないため、ある場合は書き足してください。') +
    blankNote('本年中における特殊事情', '特別な事情があれば書き足してください。'));
  const p4 = page('k4', '青色申告決算書（一般用）4ページ　貸借対照表', sub, sheetPart(f, 'k4'));
  return p1 + p2 + p3 + p4;
}

// ---- 収支内訳書 ----

function naiyaku(f) {
  const sub = `${f.year}年分　${STATEMENT_VERSION}の様式`;
  const p1 = page('n1', '収支内訳書（一般用）1ページ', sub,
    boxTable('n1', '収支の内訳', f.pl) +
    blankNote('給料賃金の内訳', '人を雇っていないため記入しません。') +
    blankNote('税理士・弁護士等の報酬・料金の内訳', 'ある場合は書き足してください。') +
    blankNote('事業専従者の氏名等', '専従者はいないものとして記入しません（⑳専従者控除も空欄）。'));
  const p2 = page('n2', '収支内訳書（一般用）2ページ', sub,
    customersPart(f, 'n2c') + blankNote('仕入金額の明細', '仕入れのない副業では記入しません。') + depPart(f, 'n2d') +
    interestPart(f, 'n2i') + rentPart(f, 'n2r') +
    blankNote('本年中における特殊事情', '特別な事情があれば書き足してください。'));
  return p1 + p2;
}

// ---- 申告書 第一表・第二表 ----

function returnPages(f) {
  const sub = `${f.year}年分　${f.returnVersion}の様式`;
  const zatsu = f.kind === 'zatsu';
  const p1 = page('d1', '確定申告書 第一表（副業の欄）', sub,
    boxTable('d1', '収入金額等・所得金額等・源泉徴収税額', f.lines) +
    '<p class="small">給与の欄（㋔・⑥）は勤務先の源泉徴収票から書きます。ほかの欄（所得から差し引かれる金額、税金の計算）は作成コーナーが計算します。</p>');
  const rows = f.withheld.rows.map((r) => [zatsu ? '雑' : '事業', zatsu ? '業務' : '営業等', r.payer,
    fig(r.income, `${r.payer} 収入金額`), fig(r.tax, `${r.payer} 源泉徴収税額`)]);
  const withheldNo = f.lines.find((r) => r.from === 'withheld').no;
  const foot = [[`源泉徴収税額の合計額（第一表${withheldNo}へ）`, '', '', '', fig(f.withheld.total, '源泉徴収税額の合計額')]];
  const foreign = f.withheld.foreign.amount
    ? `<p class="small">海外の支払者に差し引かれた税 ${esc(yen(f.withheld.foreign.amount))} は源泉徴収税額ではなく、外国税額控除の対象です。ここには含めていません。</p>`
    : '';
  const p2 = page('d2', '確定申告書 第二表　所得の内訳（所得税及び復興特別所得税の源泉徴収税額）', sub,
    gridTable('d2', '所得の内訳', DAINI_COLUMNS, rows, { foot }) +
    '<p class="small">源泉徴収された副業の収入を支払者ごとに書きます。勤務先の給与の行は源泉徴収票から書き足してください。</p>' + foreign);
  return p1 + p2;
}

// ---- the view ----

const LEAD = {
  blue: '青色申告決算書（一般用）の4ページと、確定申告書に書く副業の欄です。作成コーナーでは、売上は月別の入力（2ページ）から、減価償却費は「減価償却費の計算」の入力（3ページ）から1ページに入ります。金額を押すと、その元になった記録が出ます。',
  white: '収支内訳書（一般用）の2ページと、確定申告書に書く副業の欄です。作成コーナーでは、減価償却費は「減価償却費の計算」の入力（2ページ）から1ページの⑬に入ります。金額を押すと、その元になった記録が出ます。',
  zatsu: '雑所得（業務）として申告するときに、確定申告書の第一表・第二表に書く副業の欄です。金額を押すと、その元になった記録が出ます。',
};

function draw() {
  if (!open || !lastView) return;
  const v = lastView;
  const Y = Number(S.year);
  const f = buildForms(v.list, Y, v.c, v.j.deduction, v.demo);
  const name = f.kind === 'blue' ? '青色申告決算書' : f.kind === 'white' ? '収支内訳書' : '確定申告書（雑所得）';
  $('formsTitle').textContent = `${Y}年分 ${name}の形で見る${v.demo ? '（サンプル）' : ''}`;
  $('formsLead').textContent = LEAD[f.kind] + (v.c.mode === 'blue' && f.kind === 'white' ? '青色申告承認申請が未提出のため、白色として出しています。' : '');
  const forms = f.kind === 'blue' ? kessan(f) : f.kind === 'white' ? naiyaku(f) : '';
  $('formsBody').innerHTML = forms + returnPages(f);
}

function show(on) {
  open = on;
  openBox = null;
  $('formsView').hidden = !on;
  $('tab-report').classList.toggle('forms-open', on);
  if (on) draw();
  else $('formsBody').innerHTML = '';
}

function onForms(el, ev) {
  ev.preventDefault();
  const what = el.dataset.forms;
  if (what === 'print') return window.print();
  if (what === 'close') {
    show(false);
    document.querySelector('#tab-report [data-forms="open"]')?.focus();
    return;
  }
  if (S.tab !== 'report') gotoTab('report');
  show(true);
  window.scrollTo(0, 0);
  $('formsTitle').focus();
}

function onBox(el) {
  const key = el.dataset.box;
  const closing = openBox === key;
  openBox = closing ? null : key;
  draw();
  if (closing) document.querySelector(`.box-fig[data-box="${CSS.escape(key)}"]`)?.focus();
  else document.getElementById(`bh-${key}`)?.focus();
}

function onEdit(el) {
  gotoTab('ledger');
  editEntry(el.dataset.formedit);
}

export default {
  name: 'forms',
  order: 56,
  tab: 'report',
  markup: MARKUP,
  render(v) {
    // Another year's boxes are other boxes: none stays opened.
    if (lastView && lastView.year !== v.year) openBox = null;
    lastView = v;
    draw();
  },
  click: { forms: onForms, box: onBox, formedit: onEdit },
};
