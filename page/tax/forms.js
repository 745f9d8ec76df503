// The return's forms filled in from the books, box by box: 青色申告決算書 (an approved blue year),
// 収支内訳書 (white, and blue not yet approved) and the side income's lines of 申告書 第一表・第二表.
// Every box carries the items behind its figure (entries, or the year's write-off of an asset), so
// a figure can be checked before it is copied. The boxes and their order are the tables of
// form-layouts.js; here is only where each figure comes from.
import { S } from '../foundation/state.js';
import { yen } from '../foundation/format.js';
import { totals, yearEntries } from '../model/totals.js';
import { ownedAssets, balanceSheet } from '../model/books.js';
import { yearOf, depInYear, deductibleIn, bookValueEnd, assetLife, depRate, isAsset, carryAssets } from '../model/depreciation.js';
import { expAcct, acctList, ACCOUNTS, srcType, isFx, fxText, DEP_ACCT, FALLBACK_ACCT } from '../model/vocab.js';
import { describe, assetAccount } from '../model/journal.js';
import { num } from '../model/money.js';
import {
  KESSAN_P1, KESSAN_P4_ASSETS, KESSAN_P4_LIABILITIES, NAIYAKU_P1, CUSTOMER_ROWS, daiichiFor,
} from './form-layouts.js';

export const RENT_ACCT = '地代家賃';
export const INTEREST_ACCT = '利子割引料';
const FOREIGN = 'overseas';

// ---- items: what stands behind a figure ----

// { id, date, party, text, amount, note }: id is the stored entry's (none for a figure worked out).
const item = (e, amount, note = '') => ({ id: e.id, date: String(e.date ?? ''), party: String(e.source ?? ''), text: describe(e), amount, note });
const sumOf = (items) => items.reduce((s, i) => s + i.amount, 0);
// A box of an account the year has no entries for stays blank, as on paper.
const filled = (items) => ({ amount: items.length ? sumOf(items) : null, items });
const total = (rows) => rows.reduce((s, x) => s + (x.amount ?? 0), 0);
const negated = (items) => items.map((i) => ({ ...i, amount: -i.amount }));

function incomeItem(e) {
  return item(e, num(e.amount), isFx(e) ? fxText(e) : '');
}

function expenseItem(e, Y) {
  const d = deductibleIn(e, Y);
  if (isAsset(e)) return { ...item(e, d), date: `${Y}-12-31`, text: `${describe(e)}（${Y}年分の償却）`, note: e.ratio !== 100 ? `償却費 ${yen(depInYear(e, Y))}の事業割合${e.ratio}%` : '' };
  return item(e, d, e.ratio !== 100 && e.ratio != null ? `${yen(num(e.amount))}の事業割合${e.ratio}%` : '');
}

// An asset written off at once under the blue return's special rule (少額減価償却資産の特例).
const isSmallAsset = (e) => !!e && e.kind === 'expense' && e.asset?.method === 'shougaku';

// The figures of the books for year Y: income items, expense items by account, assets. On the blue
// form an asset written off at once is depreciation (⑱), listed in the depreciation table.
function books(list, Y, carry, blue) {
  const incomes = [];
  const byAcct = new Map();
  const addTo = (acct, it) => {
    if (it.amount === 0) return;
    if (!byAcct.has(acct)) byAcct.set(acct, []);
    byAcct.get(acct).push(it);
  };
  for (const e of list) {
    if (e.kind === 'income') incomes.push(incomeItem(e));
    else addTo(blue && isSmallAsset(e) ? DEP_ACCT : expAcct(e), expenseItem(e, Y));
  }
  for (const e of carry) addTo(DEP_ACCT, expenseItem(e, Y));
  return { incomes, byAcct };
}

// ---- the profit-and-loss page of either form ----

// Accounts the form does not print, in the order of the account list, then any other an entry
// names; the first `rows` of them get the blank rows, the rest go to 雑費.
function placeAccounts(layout, byAcct) {
  const printed = new Set(layout.filter((r) => r.from?.startsWith('acct:')).map((r) => r.from.slice(5)));
  const order = [...new Set([...ACCOUNTS, ...acctList(), ...byAcct.keys()])];
  const extra = order.filter((a) => byAcct.has(a) && !printed.has(a) && a !== FALLBACK_ACCT);
  const rows = layout.filter((r) => r.from === 'free').length;
  return { named: extra.slice(0, rows), overflow: extra.slice(rows) };
}

// The numbered boxes of a profit-and-loss page: { no, label, amount (null: left blank), items,
// note, group }. `deduction` is the blue special deduction (0 on the white form).
function profitPage(layout, b, deduction) {
  const { named, overflow } = placeAccounts(layout, b.byAcct);
  const acctItems = (a) => b.byAcct.get(a) || [];
  const sales = b.incomes;
  const expenseRows = [];
  const otherRows = [];
  let free = 0;
  let inOthers = false;
  const out = [];
  for (const r of layout) {
    if (r.group) {
      inOthers = r.group === 'その他の経費';
      out.push({ group: r.group });
      continue;
    }
    let box;
    const f = r.from;
    if (f === 'sales') box = { amount: sumOf(sales), items: sales };
    else if (f === 'cost0') box = { amount: 0, items: [] };
    else if (f === 'gross') box = { amount: sumOf(sales), items: sales };
    else if (f.startsWith('acct:')) box = filled(acctItems(f.slice(5)));
    else if (f === 'free') {
      const a = named[free++];
      box = a ? { label: a, ...filled(acctItems(a)) } : { amount: null, items: [] };
    } else if (f === 'misc') {
      const items = [...acctItems(FALLBACK_ACCT), ...overflow.flatMap(acctItems)];
      box = { ...filled(items), note: overflow.length ? `空欄の行に入りきらない ${overflow.join('・')} を含みます。` : '' };
    } else if (f === 'others') {
      const items = otherRows.flatMap((x) => x.items);
      box = { amount: total(otherRows), items };
    } else if (f === 'expenses') {
      const items = expenseRows.flatMap((x) => x.items);
      box = { amount: total(expenseRows), items };
    } else if (f === 'net') {
      box = { amount: sumOf(sales) - total(expenseRows), items: [...sales, ...negated(expenseRows.flatMap((x) => x.items))] };
    } else if (f === 'deduction') box = { amount: deduction, items: [] };
    else if (f === 'income') {
      const base = out.find((x) => x.from === 'net' && x.no === '㊸');
      box = { amount: base.amount - deduction, items: base.items };
    } else box = { amount: null, items: [] };
    const row = { no: r.no, label: r.label, from: f, note: '', ...box };
    if (row.label === '' && box.label) row.label = box.label;
    // The expense boxes proper: the printed accounts, the blank rows and 雑費 (not the subtotals).
    if ((f.startsWith('acct:') || f === 'free' || f === 'misc') && row.amount !== null) {
      (inOthers ? otherRows : expenseRows).push(row);
    }
    if (f === 'others') expenseRows.push(row);
    out.push(row);
  }
  return out;
}

// ---- the tables beside the profit and loss ----

// Income by the month of its date (1–12).
function monthly(b) {
  const months = Array.from({ length: 12 }, () => []);
  for (const it of b.incomes) {
    const m = Number(it.date.slice(5, 7));
    if (m >= 1 && m <= 12) months[m - 1].push(it);
  }
  return months.map((items, i) => ({ month: i + 1, amount: sumOf(items), items }));
}

// The largest customers by income source (ties keep their first appearance), the rest summed.
function customers(b) {
  const by = new Map();
  for (const it of b.incomes) {
    if (!by.has(it.party)) by.set(it.party, []);
    by.get(it.party).push(it);
  }
  const rows = [...by].map(([name, items]) => ({ name, amount: sumOf(items), items }));
  rows.sort((a, b2) => b2.amount - a.amount);
  const top = rows.slice(0, CUSTOMER_ROWS);
  const rest = rows.slice(CUSTOMER_ROWS);
  const restItems = rest.flatMap((r) => r.items);
  return {
    top,
    rest: { count: rest.length, amount: sumOf(restItems), items: restItems },
    total: { amount: sumOf(b.incomes), items: b.incomes },
  };
}

// Entries of an account (rent, interest) grouped by payee (the entry's source): what was paid, the
// business share, and what the memos name (the property rented).
function payments(list, Y, acct) {
  const by = new Map();
  for (const e of list) {
    if (e.kind !== 'expense' || isAsset(e) || expAcct(e) !== acct || yearOf(e) !== Y) continue;
    const payee = String(e.source ?? '');
    if (!by.has(payee)) by.set(payee, { payee, places: new Set(), paid: [], share: [] });
    const g = by.get(payee);
    if (e.memo) g.places.add(String(e.memo));
    g.paid.push(item(e, num(e.amount)));
    g.share.push(expenseItem(e, Y));
  }
  return [...by.values()].map((g) => ({
    payee: g.payee,
    place: [...g.places].join('・'),
    paid: { amount: sumOf(g.paid), items: g.paid },
    share: { amount: sumOf(g.share), items: g.share },
  }));
}

// The depreciation table in the form's columns: one row per asset written off in Y or bought in Y,
// then (blue) the assets of the year written off at once, marked with their legal basis as the
// form's instructions ask.
export function depRows(Y, smallAssets = []) {
  const small = smallAssets.map((e) => {
    const it = expenseItem(e, Y);
    return {
      name: e.memo || String(e.source ?? ''), qty: '1', month: String(e.date).slice(0, 7), cost: num(e.amount), base: num(e.amount),
      method: '', life: '', rate: '', period: '', dep: num(e.amount), ratio: e.ratio ?? 100, deductible: it.amount, bookValue: 0,
      note: '措法28の2', items: [it],
    };
  });
  return ownedAssets(Y)
    .filter((e) => depInYear(e, Y) !== 0 || yearOf(e) === Y)
    .map((e) => {
      const ikkatsu = e.asset.method === 'ikkatsu';
      const m0 = Math.min(12, Math.max(1, Number(String(e.date).slice(5, 7)) || 1));
      const dep = depInYear(e, Y);
      const months = ikkatsu || yearOf(e) !== Y ? 12 : 13 - m0;
      return {
        name: e.memo || String(e.source ?? ''),
        qty: '1',
        month: String(e.date).slice(0, 7),
        cost: num(e.amount),
        base: num(e.amount),
        method: ikkatsu ? '一括償却' : '定額法',
        life: ikkatsu ? '3' : String(assetLife(e)),
        rate: ikkatsu ? '1/3' : depRate(assetLife(e)).toFixed(3),
        period: dep === 0 ? '0/12' : `${months}/12`,
        dep,
        ratio: e.ratio ?? 100,
        deductible: deductibleIn(e, Y),
        bookValue: bookValueEnd(e, Y),
        note: ikkatsu ? '一括償却資産（3年で均等）' : '',
        items: [expenseItem(e, Y)],
      };
    })
    .concat(small);
}

// ---- the balance sheet ----

// Book values by the asset account the journal uses (工具器具備品, 一括償却資産), at the start and
// the end of Y, with the assets behind them.
function assetsByAccount(Y) {
  const by = new Map();
  for (const e of ownedAssets(Y)) {
    const a = assetAccount(e);
    if (!by.has(a)) by.set(a, { open: 0, end: 0, openItems: [], endItems: [] });
    const g = by.get(a);
    const open = yearOf(e) < Y ? bookValueEnd(e, Y - 1) : 0;
    const end = bookValueEnd(e, Y);
    g.open += open;
    g.end += end;
    if (open) g.openItems.push({ ...item(e, open), date: `${Y - 1}-12-31`, note: '前年末の未償却残高' });
    if (end) g.endItems.push({ ...item(e, end), date: `${Y}-12-31`, note: '本年末の未償却残高' });
  }
  return by;
}

// The sheet of Y on the form's rows. 元入金 is carried from the previous year's sheet by the
// form's rule (元入金 + 事業主借 + 控除前所得 − 事業主貸), which equals the opening assets.
function sheet(t, list, Y, b) {
  const bs = balanceSheet(t, Y);
  const by = assetsByAccount(Y);
  const prev = withYear(Y - 1, () => {
    const pt = totals(yearEntries(Y - 1), carryAssets(Y - 1));
    return balanceSheet(pt, Y - 1);
  });
  const carried = prev.openBV + prev.kari + prev.profit - prev.kashi;
  const assets = KESSAN_P4_ASSETS.map((label) => ({ label, open: null, end: null }));
  const putAsset = (label, g) => {
    let row = assets.find((r) => r.label === label);
    if (!row) {
      row = assets.find((r) => r.label === '');
      if (!row) return;
      row.label = label;
    }
    Object.assign(row, { open: { amount: g.open, items: g.openItems }, end: { amount: g.end, items: g.endItems } });
  };
  if (by.has('工具器具備品')) putAsset('工具器具備品', by.get('工具器具備品'));
  if (by.has('一括償却資産')) putAsset('一括償却資産', by.get('一括償却資産'));

  // 事業主貸: the receipts and the private share of the write-off; 事業主借: the business share of
  // the ordinary costs and the assets bought.
  const kashiItems = [...b.incomes];
  const kariItems = [];
  for (const e of list) {
    if (e.kind === 'income' || yearOf(e) !== Y) continue;
    if (isAsset(e)) kariItems.push({ ...item(e, num(e.amount)), note: '資産の取得' });
    else {
      const it = expenseItem(e, Y);
      if (it.amount) kariItems.push(it);
    }
  }
  for (const e of ownedAssets(Y)) {
    const priv = depInYear(e, Y) - deductibleIn(e, Y);
    if (priv > 0) kashiItems.push({ ...item(e, priv), date: `${Y}-12-31`, note: '償却費の私用分' });
  }
  const openTotal = assets.reduce((s, r) => s + (r.open ? r.open.amount : 0), 0);
  return {
    assets: [...assets, { label: '事業主貸', open: null, end: { amount: bs.kashi, items: kashiItems } }],
    assetTotal: { open: openTotal, end: bs.left },
    liabilities: [
      ...KESSAN_P4_LIABILITIES.map((label) => ({ label, open: null, end: null })),
      { label: '事業主借', open: null, end: { amount: bs.kari, items: kariItems } },
      { label: '元入金', open: { amount: bs.openBV, items: [] }, end: { amount: bs.openBV, items: [] } },
      { label: '青色申告特別控除前の所得金額', open: null, end: { amount: bs.profit, items: [] } },
    ],
    liabilityTotal: { open: bs.openBV, end: bs.right },
    carry: { capital: prev.openBV, kari: prev.kari, profit: prev.profit, kashi: prev.kashi, result: carried },
  };
}

// totals() and the books read the selected year: another year's figures are taken with it switched
// for one synchronous call.
function withYear(Y, fn) {
  const keep = S.year;
  S.year = Y;
  try {
    return fn();
  } finally {
    S.year = keep;
  }
}

// ---- 申告書 第一表・第二表 ----

// Payers who withheld tax. Tax a foreign payer held back is foreign tax (外国税額控除), not the
// 源泉徴収税額 of the return.
function withholding(list) {
  const by = new Map();
  const foreign = [];
  for (const e of list) {
    if (e.kind !== 'income' || !(num(e.withholding) > 0)) continue;
    const it = { ...item(e, num(e.withholding)), note: `収入 ${yen(num(e.amount))}から差し引かれた税` };
    if (srcType(e.source) === FOREIGN) {
      foreign.push(it);
      continue;
    }
    const name = String(e.source ?? '');
    if (!by.has(name)) by.set(name, { payer: name, income: [], tax: [] });
    by.get(name).income.push(incomeItem(e));
    by.get(name).tax.push(it);
  }
  const rows = [...by.values()].map((g) => ({
    payer: g.payer,
    income: { amount: sumOf(g.income), items: g.income },
    tax: { amount: sumOf(g.tax), items: g.tax },
  }));
  const taxItems = rows.flatMap((r) => r.tax.items);
  return { rows, total: { amount: sumOf(taxItems), items: taxItems }, foreign: { amount: sumOf(foreign), items: foreign } };
}

function returnLines(boxes, kind, b, net, income, wh) {
  const business = kind !== 'zatsu';
  const sales = { amount: sumOf(b.incomes), items: b.incomes };
  return boxes.map((r) => {
    if (r.group) return { group: r.group };
    const on = r.mode === 'any' || (r.mode === 'business' ? business : r.mode === 'zatsu' ? !business : false);
    let box = { amount: null, items: [] };
    if (on) {
      if (r.from === 'sales') box = sales;
      else if (r.from === 'income') box = income;
      else if (r.from === 'net') box = net;
      else if (r.from === 'zatsuSum') box = { amount: Math.max(0, net.amount), items: net.items };
      else if (r.from === 'withheld') box = wh.total;
    }
    const note = r.from === 'salary'
      ? '勤務先の源泉徴収票から書きます。'
      : r.from === 'withheld' ? '給与の源泉徴収票の源泉徴収税額と合わせた額を書きます。ここは副業の分です。' : '';
    return { no: r.no, label: r.label, from: r.from, note, ...box };
  });
}

// ---- the whole set ----

// The forms of year Y for the list of the year's entries (stored or sample) and the year's
// settings c ({ mode, applied, blue }); deduction is the blue special deduction of the judgement.
// Returns { kind: 'blue' | 'white' | 'zatsu', pl, months, customers, rents, interest, dep, sheet,
// returnVersion, lines, withheld, level, deduction }.
export function buildForms(list, Y, c, deduction = 0, demo = false) {
  const y = Number(Y);
  return withYear(y, () => {
    const carry = demo ? [] : carryAssets(y);
    const t = totals(list, carry);
    const kind = c.mode === 'blue' && c.applied ? 'blue' : c.mode === 'white' || c.mode === 'blue' ? 'white' : 'zatsu';
    const b = books(list, y, carry, kind === 'blue');
    const small = kind === 'blue' ? list.filter((e) => isSmallAsset(e) && yearOf(e) === y) : [];
    const ded = kind === 'blue' ? deduction : 0;
    const pl = profitPage(kind === 'blue' ? KESSAN_P1 : NAIYAKU_P1, b, ded);
    const boxOf = (no) => pl.find((r) => r.no === no);
    const netBox = kind === 'blue' ? boxOf('㊸') : boxOf('⑲');
    const incomeBox = kind === 'blue' ? boxOf('㊺') : boxOf('㉑');
    const wh = withholding(list);
    const expenseItems = [...b.byAcct.values()].flat();
    const zatsuNet = { amount: t.profit, items: [...b.incomes, ...negated(expenseItems)] };
    const net = kind === 'zatsu' ? zatsuNet : { amount: netBox.amount, items: netBox.items };
    const income = kind === 'zatsu' ? zatsuNet : { amount: incomeBox.amount, items: incomeBox.items };
    return {
      kind,
      year: y,
      level: Number(c.blue) || 0,
      totals: t,
      pl: kind === 'zatsu' ? [] : pl,
      months: monthly(b),
      customers: customers(b),
      rents: payments(list, y, RENT_ACCT),
      interest: payments(list, y, INTEREST_ACCT),
      dep: demo ? [] : depRows(y, small),
      sheet: kind === 'blue' ? sheet(t, list, y, b) : null,
      returnVersion: daiichiFor(y).version,
      lines: returnLines(daiichiFor(y).boxes, kind, b, net, income, wh),
      withheld: wh,
      deduction: ded,
    };
  });
}

// The figure of each numbered box of a page, for checking a page against the form's arithmetic.
export function figures(rows) {
  const out = {};
  for (const r of rows) if (r.no) out[r.no] = r.amount;
  return out;
}
