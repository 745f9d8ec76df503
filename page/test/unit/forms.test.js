// The return's forms built from a small year of entries, every box against figures worked out by
// hand, and the forms' own arithmetic.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { setState, income, expense } from '../../testing/tax-fixture.js';
import { yearEntries, totals } from '../../model/totals.js';
import { carryAssets } from '../../model/depreciation.js';
import { judge } from '../../tax/judge.js';
import { buildForms, figures } from '../../tax/forms.js';
import { daiichiFor } from '../../tax/form-layouts.js';

const BLUE = { mode: 'blue', applied: true, blue: 10 };
const WHITE = { mode: 'white', applied: false, blue: 65 };
const ZATSU = { mode: 'zatsu', applied: false, blue: 65 };

// 2026: four customers (one paid in dollars), two of them withholding tax at home and one abroad;
// rent to two payees, a book, a user's own account, two half-used costs, a PC bought in April and
// a camera carried from July 2025.
function fixture(c2026 = BLUE) {
  const entries = [
    expense(200000, '2025-07-01', { id: 'cam', source: 'パソコン・機材', memo: 'カメラ', asset: { method: 'teigaku', life: 5 } }),
    income(18000, '2026-03-10', { id: 'note', source: 'コンテンツ販売（noteなど）', memo: '有料記事' }),
    income(200000, '2026-05-20', { id: 'work', source: '制作・コンサルの報酬', memo: 'サイト制作', withholding: 20420 }),
    income(30000, '2026-07-15', { id: 'aff', source: 'アフィリエイト', withholding: 3063 }),
    income(6262, '2026-10-12', { id: 'itch', source: 'ゲーム・アプリ販売（itch.ioなど）', currency: 'USD', foreign: 42, fx: 149.1, withholding: 600 }),
    expense(1650, '2026-10-20', { id: 'dom', source: 'ドメイン・サーバー' }),
    expense(3000, '2026-11-05', { id: 'ai', source: 'AIツール利用料', ratio: 50 }),
    expense(30000, '2026-01-25', { id: 'r1', source: '大家 山田', account: '地代家賃', memo: '自宅の一室', ratio: 20 }),
    expense(30000, '2026-02-25', { id: 'r2', source: '大家 山田', account: '地代家賃', memo: '自宅の一室', ratio: 20 }),
    expense(8000, '2026-06-01', { id: 'r3', source: 'レンタルオフィスB', account: '地代家賃', memo: 'コワーキング' }),
    expense(2200, '2026-04-02', { id: 'book', source: '書籍・資料' }),
    expense(5000, '2026-08-01', { id: 'train', source: 'その他の経費', account: '研修費', memo: '講座' }),
    expense(300000, '2026-04-15', { id: 'pc', source: 'パソコン・機材', memo: 'ノートPC', ratio: 50, asset: { method: 'teigaku', life: 4 } }),
  ];
  setState({ year: 2026, entries, years: { 2025: BLUE, 2026: c2026 } });
  S.settings.custom.accounts = ['研修費'];
}

function forms(c) {
  const list = yearEntries(2026);
  const t = totals(list, carryAssets(2026));
  return buildForms(list, 2026, c, judge(t, list).deduction);
}

beforeEach(() => fixture());

const N = null;

test('blue: 決算書 1ページ, every box and the form arithmetic', () => {
  const f = forms(BLUE);
  assert.equal(f.kind, 'blue');
  const got = figures(f.pl);
  assert.deepEqual(got, {
    '①': 254262, '②': 0, '③': 0, '④': 0, '⑤': 0, '⑥': 0, '⑦': 254262,
    '⑧': N, '⑨': N, '⑩': N, '⑪': N, '⑫': 3150, '⑬': N, '⑭': N, '⑮': N, '⑯': N, '⑰': N,
    '⑱': 68125, '⑲': N, '⑳': N, '㉑': N, '㉒': N, '㉓': 20000, '㉔': N,
    '㉕': 2200, '㉖': 5000, '㉗': N, '㉘': N, '㉙': N, '㉚': N, '㉛': N,
    '㉜': 98475, '㉝': 155787,
    '㉞': N, '㉟': N, '㊱': N, '㊲': N, '㊳': N, '㊴': N, '㊵': N, '㊶': N, '㊷': N,
    '㊸': 155787, '㊹': 100000, '㊺': 55787,
  });
  assert.deepEqual(f.pl.filter((r) => r.no === '㉕' || r.no === '㉖').map((r) => r.label), ['新聞図書費', '研修費']);
  // ㉜ = ⑧〜㉛, ㉝ = ⑦ − ㉜, ㊺ = ㊸ − ㊹
  const nos = Object.keys(got);
  const expenses = nos.slice(nos.indexOf('⑧'), nos.indexOf('㉛') + 1).reduce((s, k) => s + (got[k] ?? 0), 0);
  assert.equal(got['㉜'], expenses);
  assert.equal(got['㉝'], got['⑦'] - got['㉜']);
  assert.equal(got['㊺'], got['㊸'] - got['㊹']);
  // The entries behind a box add up to it, and carry their own amounts and notes.
  const rent = f.pl.find((r) => r.no === '㉓');
  assert.deepEqual(rent.items.map((i) => [i.id, i.amount, i.note]), [
    ['r1', 6000, '30,000円の事業割合20%'], ['r2', 6000, '30,000円の事業割合20%'], ['r3', 8000, ''],
  ]);
  const dep = f.pl.find((r) => r.no === '⑱');
  assert.deepEqual(dep.items.map((i) => [i.id, i.date, i.amount]), [['pc', '2026-12-31', 28125], ['cam', '2026-12-31', 40000]]);
  for (const r of f.pl) if (r.items?.length) assert.equal(r.items.reduce((s, i) => s + i.amount, 0), r.amount - (r.no === '㊺' ? -f.deduction : 0), r.no);
  assert.equal(f.pl.find((r) => r.no === '①').items.find((i) => i.id === 'itch').note, '$42.00 × 149.1円');
});

test('blue: pages 2 to 4 (months, rent, customers, depreciation, balance sheet)', () => {
  const f = forms(BLUE);
  assert.deepEqual(f.months.map((m) => m.amount), [0, 0, 18000, 0, 200000, 0, 30000, 0, 0, 6262, 0, 0]);
  assert.equal(f.months.reduce((s, m) => s + m.amount, 0), f.totals.income);
  assert.deepEqual(f.rents.map((r) => [r.payee, r.place, r.paid.amount, r.share.amount]), [
    ['大家 山田', '自宅の一室', 60000, 12000], ['レンタルオフィスB', 'コワーキング', 8000, 8000],
  ]);
  assert.deepEqual(f.customers.top.map((r) => [r.name, r.amount]), [
    ['制作・コンサルの報酬', 200000], ['アフィリエイト', 30000], ['コンテンツ販売（noteなど）', 18000], ['ゲーム・アプリ販売（itch.ioなど）', 6262],
  ]);
  assert.deepEqual([f.customers.rest.count, f.customers.rest.amount, f.customers.total.amount], [0, 0, 254262]);
  assert.deepEqual(f.dep.map((r) => [r.name, r.month, r.cost, r.base, r.method, r.life, r.rate, r.period, r.dep, r.ratio, r.deductible, r.bookValue]), [
    ['カメラ', '2025-07', 200000, 200000, '定額法', '5', '0.200', '12/12', 40000, 100, 40000, 140000],
    ['ノートPC', '2026-04', 300000, 300000, '定額法', '4', '0.250', '9/12', 56250, 50, 28125, 243750],
  ]);
  assert.equal(f.dep.reduce((s, r) => s + r.deductible, 0), figures(f.pl)['⑱']);
  const s = f.sheet;
  const row = (side, label) => s[side].find((r) => r.label === label);
  assert.deepEqual([row('assets', '工具器具備品').open.amount, row('assets', '工具器具備品').end.amount], [180000, 383750]);
  assert.equal(row('assets', '事業主貸').end.amount, 282387);
  assert.equal(row('liabilities', '事業主借').end.amount, 330350);
  assert.deepEqual([row('liabilities', '元入金').open.amount, row('liabilities', '元入金').end.amount], [180000, 180000]);
  assert.equal(row('liabilities', '青色申告特別控除前の所得金額').end.amount, 155787);
  // 期末 assets = liabilities + capital; the items behind 事業主貸 and 事業主借 add up to them.
  assert.deepEqual([s.assetTotal.open, s.assetTotal.end, s.liabilityTotal.open, s.liabilityTotal.end], [180000, 666137, 180000, 666137]);
  for (const label of ['事業主貸']) assert.equal(row('assets', label).end.items.reduce((a, i) => a + i.amount, 0), row('assets', label).end.amount);
  assert.equal(row('liabilities', '事業主借').end.items.reduce((a, i) => a + i.amount, 0), 330350);
  // 元入金 carried from 2025: 0 + 事業主借 200,000 + 所得 −20,000 − 事業主貸 0.
  assert.deepEqual(s.carry, { capital: 0, kari: 200000, profit: -20000, kashi: 0, result: 180000 });
});

test('the return\'s lines: business income on 第一表, withholding by payer on 第二表, foreign tax kept apart', () => {
  const lines = (c) => figures(forms(c).lines);
  assert.deepEqual(lines(BLUE), { '㋐': 254262, '㋔': N, '㋖': N, '①': 55787, '⑥': N, '⑧': N, '⑩': N, '㊾': 23483 });
  assert.deepEqual(lines(WHITE), { '㋐': 254262, '㋔': N, '㋖': N, '①': 155787, '⑥': N, '⑧': N, '⑩': N, '㊾': 23483 });
  assert.deepEqual(lines(ZATSU), { '㋐': N, '㋔': N, '㋖': 254262, '①': N, '⑥': N, '⑧': 155787, '⑩': 155787, '㊾': 23483 });
  const wh = forms(ZATSU).withheld;
  assert.deepEqual(wh.rows.map((r) => [r.payer, r.income.amount, r.tax.amount]), [['制作・コンサルの報酬', 200000, 20420], ['アフィリエイト', 30000, 3063]]);
  assert.equal(wh.foreign.amount, 600);
  // 第一表 of 令和7年分 on moved the tax boxes one on: the withheld tax is ㊾ there, ㊽ before.
  assert.deepEqual([2023, 2024, 2025, 2026].map((y) => [daiichiFor(y).version, daiichiFor(y).boxes.at(-1).no]), [
    ['令和5年分以降用', '㊽'], ['令和5年分以降用', '㊽'], ['令和7年分以降用', '㊾'], ['令和7年分以降用', '㊾'],
  ]);
});

test('white (and blue not approved): 収支内訳書 1ページ, every box and its arithmetic', () => {
  for (const c of [WHITE, { mode: 'blue', applied: false, blue: 65 }]) {
    const f = forms(c);
    assert.equal(f.kind, 'white');
    assert.equal(f.sheet, null);
    const got = figures(f.pl);
    assert.deepEqual(got, {
      '①': 254262, '②': 0, '③': 0, '④': 254262, '⑤': 0, '⑥': 0, '⑦': 0, '⑧': 0, '⑨': 0, '⑩': 254262,
      '⑪': N, '⑫': N, '⑬': 68125, '⑭': N, '⑮': 20000, '⑯': N,
      'イ': N, 'ロ': N, 'ハ': N, 'ニ': N, 'ホ': 3150, 'ヘ': N, 'ト': N, 'チ': N, 'リ': N, 'ヌ': N, 'ル': N,
      'ヲ': 2200, 'ワ': 5000, 'カ': N, 'ヨ': N, 'タ': N, 'レ': N,
      '⑰': 10350, '⑱': 98475, '⑲': 155787, '⑳': N, '㉑': 155787,
    });
    assert.equal(got['⑰'], ['イ', 'ロ', 'ハ', 'ニ', 'ホ', 'ヘ', 'ト', 'チ', 'リ', 'ヌ', 'ル', 'ヲ', 'ワ', 'カ', 'ヨ', 'タ', 'レ'].reduce((s, k) => s + (got[k] ?? 0), 0));
    assert.equal(got['⑱'], ['⑪', '⑫', '⑬', '⑭', '⑮', '⑯', '⑰'].reduce((s, k) => s + (got[k] ?? 0), 0));
    assert.equal(got['⑲'], got['⑩'] - got['⑱']);
    assert.equal(f.deduction, 0);
  }
});

test('more own accounts than blank rows: the rest go to 雑費, named', () => {
  const names = ['研修費', '会議費', '諸会費', '車両費', '保守費', '教材費', '撮影費'];
  S.settings.custom.accounts = names;
  S.entries = [
    ...S.entries,
    ...names.slice(1).map((a, i) => expense(1000 * (i + 1), '2026-09-01', { id: `u${i}`, source: 'その他の経費', account: a })),
    expense(700, '2026-09-02', { id: 'misc', source: 'その他の経費' }),
  ];
  const f = forms(BLUE);
  const blanks = f.pl.filter((r) => ['㉕', '㉖', '㉗', '㉘', '㉙', '㉚'].includes(r.no));
  assert.deepEqual(blanks.map((r) => [r.label, r.amount]), [
    ['新聞図書費', 2200], ['研修費', 5000], ['会議費', 1000], ['諸会費', 2000], ['車両費', 3000], ['保守費', 4000],
  ]);
  const misc = f.pl.find((r) => r.no === '㉛');
  assert.equal(misc.amount, 700 + 5000 + 6000);
  assert.match(misc.note, /教材費・撮影費/);
  const got = figures(f.pl);
  assert.equal(got['㉜'], f.totals.expense);
  assert.equal(got['㉝'], got['⑦'] - got['㉜']);
});

test('a year with no entries: blank accounts, zero totals, the carried camera still written off', () => {
  fixture();
  S.entries = S.entries.filter((e) => e.id === 'cam');
  const f = forms(BLUE);
  const got = figures(f.pl);
  assert.deepEqual([got['①'], got['⑫'], got['⑱'], got['㉜'], got['㉝'], got['㊹'], got['㊺']], [0, N, 40000, 40000, -40000, 0, -40000]);
  assert.deepEqual(f.months.map((m) => m.amount), Array(12).fill(0));
  assert.deepEqual([f.customers.top.length, f.rents.length, f.withheld.rows.length], [0, 0, 0]);
  assert.deepEqual([f.sheet.assetTotal.end, f.sheet.liabilityTotal.end], [140000, 140000]);
  S.entries = [];
  const empty = forms(WHITE);
  assert.deepEqual([figures(empty.pl)['①'], figures(empty.pl)['⑱'], figures(empty.pl)['㉑'], empty.dep.length], [0, 0, 0, 0]);
});

test('interest paid to a person: its printed box and its own table by payee', () => {
  S.settings.custom.accounts = ['研修費', '利子割引料'];
  S.entries = [...S.entries, expense(1200, '2026-12-01', { id: 'int', source: '知人 佐藤', account: '利子割引料', memo: '借入れの利子' })];
  const blue = forms(BLUE);
  assert.equal(figures(blue.pl)['㉒'], 1200);
  assert.deepEqual(blue.interest.map((r) => [r.payee, r.paid.amount, r.share.amount]), [['知人 佐藤', 1200, 1200]]);
  assert.equal(figures(forms(WHITE).pl)['⑯'], 1200);
});

test('blue: an asset written off at once is depreciation (⑱) and a row of the table marked 措法28の2', () => {
  S.entries = [...S.entries, expense(250000, '2026-09-10', { id: 'cam2', source: 'パソコン・機材', memo: 'レンズ', ratio: 80, asset: { method: 'shougaku' } })];
  const f = forms(BLUE);
  assert.equal(figures(f.pl)['⑱'], 68125 + 200000);
  assert.equal(figures(f.pl)['⑰'], null);
  assert.deepEqual(f.dep.at(-1), {
    name: 'レンズ', qty: '1', month: '2026-09', cost: 250000, base: 250000, method: '', life: '', rate: '', period: '',
    dep: 250000, ratio: 80, deductible: 200000, bookValue: 0, note: '措法28の2', items: f.dep.at(-1).items,
  });
  assert.equal(f.dep.reduce((s, r) => s + r.deductible, 0), figures(f.pl)['⑱']);
  assert.equal(figures(f.pl)['㉜'], f.totals.expense);
  // The white form has no such rule: the entry stays under its account.
  assert.equal(figures(forms(WHITE).pl)['ヌ'], 200000);
});
