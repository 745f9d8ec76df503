// Journal, depreciation table, balance sheet and the year's CSV files on one example year and the next.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { S } from '../../foundation/state.js';
import { setState, income, expense } from '../../testing/tax-fixture.js';
import { totals, yearEntries } from '../../model/totals.js';
import { carryAssets } from '../../model/depreciation.js';
import { journal } from '../../model/journal.js';
import { depTable, balanceSheet } from '../../model/books.js';
import { csv, journalCsv, ledgerCsv, ledgerRows } from '../../exchange/year-csv.js';

const BLUE = { mode: 'blue', applied: true, blue: 65 };

// The example year: a dollar receipt, a note sale, two expenses and a half-used straight-line PC.
function example() {
  const entries = [
    income(18000, '2026-11-30', { id: 'i2', source: 'コンテンツ販売（noteなど）', memo: '有料記事' }),
    income(6262, '2026-10-12', { id: 'i1', source: 'ゲーム・アプリ販売（itch.ioなど）', memo: '投げ銭', currency: 'USD', foreign: 42, fx: 149.1 }),
    expense(1650, '2026-10-20', { id: 'x1', source: 'ドメイン・サーバー', memo: '' }),
    expense(3000, '2026-11-05', { id: 'x2', source: 'AIツール利用料', memo: '月額', ratio: 50 }),
    expense(300000, '2026-04-15', { id: 'pc', source: 'パソコン・機材', memo: 'ノートPC', ratio: 50, asset: { method: 'teigaku', life: 4 } }),
  ];
  setState({ year: 2026, entries, years: { 2026: BLUE, 2027: BLUE } });
}

const yearTotals = () => totals(yearEntries(S.year), carryAssets(S.year));

beforeEach(example);

test('example year: journal rows in date order, then the year-end depreciation', () => {
  assert.deepEqual(journal(yearEntries(2026), 2026), [
    ['2026-04-15', '工具器具備品', 300000, '事業主借', 300000, 'パソコン・機材 ノートPC（取得）'],
    ['2026-10-12', '事業主貸', 6262, '売上高', 6262, 'ゲーム・アプリ販売（itch.ioなど） 投げ銭'],
    ['2026-10-20', '通信費', 1650, '事業主借', 1650, 'ドメイン・サーバー'],
    ['2026-11-05', '通信費', 1500, '事業主借', 1500, 'AIツール利用料 月額（事業割合50%）'],
    ['2026-11-30', '事業主貸', 18000, '売上高', 18000, 'コンテンツ販売（noteなど） 有料記事'],
    ['2026-12-31', '減価償却費', 28125, '工具器具備品', 28125, 'パソコン・機材 ノートPC（2026年分の償却）'],
    ['2026-12-31', '事業主貸', 28125, '工具器具備品', 28125, 'パソコン・機材 ノートPC（2026年分の償却）（私用分）'],
  ]);
});

test('example year: totals, depreciation row and a balanced sheet', () => {
  const t = yearTotals();
  assert.deepEqual([t.income, t.expense, t.profit], [24262, 31275, -7013]);
  assert.deepEqual(depTable(2026), [
    { name: 'ノートPC', month: '2026-04', cost: 300000, method: '減価償却（定額法・4年）', dep: 56250, ratio: 50, deductible: 28125, bookValue: 243750 },
  ]);
  const bs = balanceSheet(t, 2026);
  assert.deepEqual(bs, { hasAssets: true, openBV: 0, endBV: 243750, kashi: 52387, kari: 303150, profit: -7013, left: 296137, right: 296137 });
});

test('next year without entries: the asset still depreciates, the sheet opens with its book value', () => {
  S.year = 2027;
  const t = yearTotals();
  assert.deepEqual([t.income, t.expense, t.profit], [0, 37500, -37500]);
  assert.deepEqual(depTable(2027).map((r) => [r.dep, r.deductible, r.bookValue]), [[75000, 37500, 168750]]);
  assert.deepEqual(journal([], 2027), [
    ['2027-12-31', '減価償却費', 37500, '工具器具備品', 37500, 'パソコン・機材 ノートPC（2027年分の償却）'],
    ['2027-12-31', '事業主貸', 37500, '工具器具備品', 37500, 'パソコン・機材 ノートPC（2027年分の償却）（私用分）'],
  ]);
  const bs = balanceSheet(t, 2027);
  assert.deepEqual([bs.openBV, bs.endBV, bs.kashi, bs.kari, bs.left, bs.right], [243750, 168750, 37500, 0, 206250, 206250]);
});

test('a three-year asset closes at 0, a straight-line one at 1; both journal from their own accounts', () => {
  const three = expense(150000, '2026-05-01', { id: 'k', source: 'パソコン・機材', memo: 'モニター', asset: { method: 'ikkatsu', life: 3 } });
  const line = expense(100000, '2026-01-10', { id: 'l', source: 'パソコン・機材', memo: '', asset: { method: 'teigaku', life: 2 } });
  setState({ year: 2026, entries: [three, line], years: { 2026: BLUE, 2027: BLUE, 2028: BLUE } });
  assert.equal(journal([three], 2026)[0][1], '一括償却資産');
  assert.deepEqual(journal([], 2028), [['2028-12-31', '減価償却費', 50000, '一括償却資産', 50000, 'パソコン・機材 モニター（2028年分の償却）']]);
  S.year = 2028;
  const rows = depTable(2028);
  assert.deepEqual(rows.map((r) => [r.name, r.bookValue]), [['モニター', 0]]);
  S.year = 2027;
  assert.deepEqual(depTable(2027).map((r) => [r.name, r.bookValue]), [['モニター', 50000], ['パソコン・機材', 1]]);
  for (const y of [2026, 2027, 2028]) {
    S.year = y;
    const bs = balanceSheet(yearTotals(), y);
    assert.equal(bs.left, bs.right, `year ${y}`);
  }
});

test('no rows for a share of 0; withholding does not reduce the receipt; sample mode has no year-end rows', () => {
  const list = [
    income(10000, '2026-03-01', { withholding: 1021, memo: '' }),
    expense(5000, '2026-03-02', { ratio: 0 }),
  ];
  setState({ year: 2026, entries: list });
  assert.deepEqual(journal(list, 2026), [['2026-03-01', '事業主貸', 10000, '売上高', 10000, 'コンテンツ販売（noteなど）']]);
  const asset = expense(300000, '2026-04-15', { asset: { method: 'teigaku', life: 4 } });
  setState({ year: 2026, entries: [] });
  assert.deepEqual(journal([asset], 2026).length, 1);
  assert.deepEqual(depTable(2026), []);
});

test('records CSV: header, date order, income, a three-year expense and a foreign-currency entry', () => {
  const three = expense(150000, '2026-05-01', {
    source: 'パソコン・機材', memo: 'モニター', ratio: 80, evidence: '領収書', biz: 'ゲーム', asset: { method: 'ikkatsu', life: 3 },
  });
  setState({ year: 2026, entries: [...S.entries, three, income(500, '2025-12-31')], years: { 2026: BLUE } });
  const lines = csv().split('\r\n');
  assert.equal(lines[0], '\uFEFF日付,区分,事業,収益元・支払先,勘定科目,内容,通貨,外貨額,TTM,円換算,経費の割合%,経費算入額（この年）,経費にするしかた,差し引かれた税,証拠書類');
  assert.equal(lines.length, 7);
  assert.deepEqual(lines.slice(1).map((l) => l.slice(0, 10)), ['2026-04-15', '2026-05-01', '2026-10-12', '2026-10-20', '2026-11-05', '2026-11-30']);
  assert.equal(lines[2], '2026-05-01,経費,ゲーム,パソコン・機材,減価償却費,モニター,JPY,,,150000,80,40000,一括償却資産（3年で均等）,,領収書');
  assert.equal(lines[3], '2026-10-12,収入,,ゲーム・アプリ販売（itch.ioなど）,売上高,投げ銭,USD,42,149.1,6262,,,,,');
  const withheld = income(10000, '2026-12-01', { withholding: 1021 });
  S.entries = [...S.entries, withheld];
  assert.match(csv().split('\r\n').at(-1), /,10000,,,,1021,$/);
});

// Odd stored values of every column (numbers as texts, objects, formula leads, a comma in the
// date, custom accounts, every write-off method), pinned byte for byte.
test('records CSV of odd stored values: the pinned file, from the stored entries or the list at hand', () => {
  const dir = new URL('../fixtures/csv/', import.meta.url);
  const { entries } = JSON.parse(readFileSync(new URL('records-odd.json', dir), 'utf8'));
  setState({ year: 2026, entries, years: { 2026: BLUE } });
  const want = readFileSync(new URL('records-odd.csv', dir), 'utf8');
  assert.equal(csv(), want);
  assert.equal(csv(yearEntries(2026), 2026), want);
});

test('a year without entries gives the header alone; the sample entries never appear', () => {
  S.year = 2028;
  assert.equal(csv().split('\r\n').length, 1);
  setState({ year: 2026, entries: [] });
  assert.equal(csv(), '\uFEFF日付,区分,事業,収益元・支払先,勘定科目,内容,通貨,外貨額,TTM,円換算,経費の割合%,経費算入額（この年）,経費にするしかた,差し引かれた税,証拠書類');
});

test('general ledger: both sides of an account, running balance without sign', () => {
  const rows = [
    ['2026-02-01', '普通預金', 1500, '現金', 1500, 'b'],
    ['2026-01-01', '現金', 1000, '売上高', 1000, 'a'],
  ];
  assert.deepEqual(ledgerRows(rows), [
    ['普通預金', '2026-02-01', '現金', 1500, '', 1500, 'b'],
    ['現金', '2026-01-01', '売上高', 1000, '', 1000, 'a'],
    ['現金', '2026-02-01', '普通預金', '', 1500, 500, 'b'],
    ['売上高', '2026-01-01', '現金', '', 1000, 1000, 'a'],
  ]);
  const text = ledgerCsv();
  assert.ok(text.startsWith('\uFEFF勘定科目,日付,相手科目,借方,貸方,残高,摘要\r\n工具器具備品,2026-04-15,事業主借,300000,,300000,'));
  assert.match(text, /\r\n工具器具備品,2026-12-31,事業主貸,,28125,243750,/);
  assert.equal(journalCsv().split('\r\n')[0], '\uFEFF日付,借方科目,借方金額,貸方科目,貸方金額,摘要');
  assert.equal(journalCsv().split('\r\n').length, 8);
});

test('hostile text is quoted and kept from running as a formula', () => {
  const evil = '<img src=x onerror=alert(1)>';
  setState({ year: 2026, entries: [expense(1000, '2026-01-05', { memo: evil, biz: evil, source: '=cmd|" /C calc"!A0' })] });
  const row = csv().split('\r\n')[1];
  assert.equal(row, `2026-01-05,経費,${evil},"'=cmd|"" /C calc""!A0",雑費,${evil},JPY,,,1000,100,1000,,,`);
  assert.equal(journalCsv().split('\r\n')[1], `2026-01-05,雑費,1000,事業主借,1000,"'=cmd|"" /C calc""!A0 ${evil}"`);
});

test('business breakdown: a carried asset of a business without entries this year gets its own row', async () => {
  const { bizRows } = await import('../../screens/report.js');
  const pc = expense(300000, '2026-04-15', { biz: '動画', asset: { method: 'teigaku', life: 4 } });
  const cam = expense(300000, '2026-04-15', { asset: { method: 'teigaku', life: 4 } });
  const list = [income(50000, '2027-02-01', { biz: 'ゲーム' })];
  setState({ year: 2027, entries: [pc, cam, ...list] });
  S.settings.bizList = ['ゲーム'];
  const carry = carryAssets(2027);
  const rows = bizRows(list, carry);
  assert.deepEqual(rows.map((r) => [r.name, r.income, r.expense]), [['ゲーム', 50000, 0], ['動画', 0, 75000], ['', 0, 75000]]);
  const t = totals(list, carry);
  for (const k of ['income', 'expense', 'profit']) assert.equal(rows.reduce((s, r) => s + r[k], 0), t[k], k);
});
