import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { carryAssets } from '../../model/depreciation.js';
import { yearEntries, datePrefixes, totals, bizList, bizOf, inBiz, bizNames, bizLabel } from '../../model/totals.js';
import { perList } from '../../model/per-entries.js';

const inc = (date, amount, source, more) => ({ kind: 'income', date, amount, source, ratio: 100, withholding: 0, ...more });
const exp = (date, amount, more) => ({ kind: 'expense', date, amount, source: '通信費', ratio: 100, withholding: 0, ...more });
const pc = (date, amount, ratio = 100) => exp(date, amount, { source: 'パソコン・機材', ratio, asset: { method: 'teigaku', life: 4 } });

beforeEach(() => {
  S.entries = [];
  S.settings = {};
  S.year = 2027;
});

test('empty list, no carry', () => {
  assert.deepEqual(totals([]), { income: 0, expense: 0, profit: 0, wh: 0, bySrc: {}, byAcct: {}, carryDep: 0 });
  assert.deepEqual(totals([], []), totals());
});

test('a year with income, expenses, its own asset and a carried one', () => {
  const carried = pc('2026-04-15', 300000, 50); // 2027: 75,000 at 50 %
  const list = [
    inc('2027-01-10', 50000, 'アフィリエイト', { withholding: 5105, ratio: 50 }),
    inc('2027-02-10', 30000.4, '広告収入（AdSenseなど）', { withholding: 0.3 }),
    inc('2027-03-10', 20000, 'アフィリエイト', { withholding: 2042 }),
    exp('2027-01-20', 1001, { ratio: 50 }), // 500.5 -> 501
    exp('2027-02-01', 8000, { ratio: 0 }),
    exp('2026-12-31', 9000), // another year's ordinary expense
    exp('2027-03-01', 3000, { account: '研究費', withholding: 999 }),
    pc('2027-12-01', 120000), // own-year asset: one month of 30,000
    inc('2027-04-01', undefined, 'その他の収入'),
  ];
  const t = totals(list, [carried]);
  assert.deepEqual(t, {
    income: 100000,
    expense: 501 + 3000 + 2500 + 37500,
    profit: 100000 - 43501,
    wh: 7147,
    bySrc: {
      'アフィリエイト': { amt: 70000, wh: 7147 },
      '広告収入（AdSenseなど）': { amt: 30000.4, wh: 0.3 },
      'その他の収入': { amt: 0, wh: 0 },
    },
    byAcct: { '通信費': 501, '研究費': 3000, '減価償却費': 40000 },
    carryDep: 37500,
  });
  assert.deepEqual(Object.keys(t.bySrc), ['アフィリエイト', '広告収入（AdSenseなど）', 'その他の収入']);
});

test('expenses beyond income give a negative profit; zero shares create no account', () => {
  const t = totals([inc('2027-01-01', 1000, 'A'), exp('2027-01-02', 5000), exp('2027-01-03', 7000, { ratio: 0, account: '雑費' })]);
  assert.equal(t.profit, -4000);
  assert.deepEqual(t.byAcct, { '通信費': 5000 });
});

test('the selected year decides: next year gets depreciation, not ordinary expenses', () => {
  const list = [exp('2027-05-01', 4000), pc('2027-04-15', 300000)];
  S.year = 2027;
  assert.equal(totals(list).expense, 4000 + 56250);
  S.year = '2028';
  assert.deepEqual(totals(list), { income: 0, expense: 75000, profit: -75000, wh: 0, bySrc: {}, byAcct: { '減価償却費': 75000 }, carryDep: 0 });
});

test('carried assets of the year feed totals', () => {
  const a = pc('2025-07-01', 400000);
  S.entries = [a, pc('2027-01-01', 200000), exp('2025-07-01', 5000)];
  S.year = 2027;
  const t = totals(yearEntries(2027), carryAssets(2027));
  assert.equal(t.carryDep, 100000);
  assert.equal(t.expense, 100000 + 50000);
  assert.deepEqual(t.byAcct, { '減価償却費': 150000 });
});

// Each change replaces the entry list; what is derived from it is kept until then.
test('the year lists and carried assets follow each new entry list, and are kept as read-only lists', () => {
  const a = pc('2025-07-01', 400000);
  const e = exp('2027-03-01', 5000);
  S.entries = [a, e];
  assert.deepEqual(yearEntries(2027), [e]);
  assert.deepEqual(carryAssets(2027), [a]);
  const edited = { ...a, date: '2027-07-01' };
  S.entries = [edited, e, inc('2027-01-05', 700)];
  assert.deepEqual(yearEntries('2027'), [edited, e, S.entries[2]]);
  assert.deepEqual(yearEntries(2025), []);
  assert.deepEqual(carryAssets(2027), []);
  assert.deepEqual(carryAssets(2028), [edited]);
  S.entries = S.entries.filter((x) => x !== edited);
  assert.deepEqual(carryAssets(2028), []);
  assert.deepEqual(yearEntries(2027).map((x) => x.amount), [5000, 700]);
  // What is found per read-only list is found once for each of them.
  const found = perList(() => ({}));
  for (const list of [yearEntries(2027), carryAssets(2028)]) assert.equal(found(list), found(list));
  assert.notEqual(found([a]), found([a]));
  S.entries = [e, { ...e, date: 20250101 }, { ...e, date: undefined }, { ...e, date: '2027-12-31' }];
  assert.deepEqual(datePrefixes(), ['2027', '2025', 'unde']);
});

// What is kept for a year's list (the ledger's order) or for the assets outlives other changes.
test('a change keeps the lists it did not touch, and only those', () => {
  const a = pc('2025-07-01', 400000);
  const e26 = exp('2026-03-01', 5000);
  const e27 = exp('2027-03-01', 6000);
  S.entries = [a, e26, e27];
  const [y26, y27, carry] = [yearEntries(2026), yearEntries(2027), carryAssets(2027)];
  S.entries = [...S.entries, inc('2027-04-01', 100)];
  assert.equal(yearEntries(2026), y26);
  assert.notEqual(yearEntries(2027), y27);
  assert.equal(carryAssets(2027), carry);
  const moved = { ...e26, date: '2026-03-02' };
  S.entries = S.entries.with(1, moved);
  assert.deepEqual(yearEntries(2026), [moved]);
  const cheaper = { ...a, amount: 200000 };
  S.entries = S.entries.with(0, cheaper);
  assert.deepEqual(carryAssets(2027), [cheaper]);
  assert.equal(totals(yearEntries(2027), carryAssets(2027)).carryDep, 50000);
});

test('odd source and account names stay ordinary keys', () => {
  const t = totals([inc('2027-01-01', 10, '__proto__'), exp('2027-01-01', 5, { account: '__proto__' })]);
  assert.deepEqual(Object.keys(t.bySrc), ['__proto__']);
  assert.equal(t.bySrc.__proto__.amt, 10);
  assert.deepEqual(Object.keys(t.byAcct), ['__proto__']);
});

test('entries of a year: stored entries by date prefix, in stored order', () => {
  const a = inc('2027-01-01', 1, 'A');
  const b = exp('2026-12-31', 2);
  const c = exp('2027-12-31', 3);
  S.entries = [a, b, { kind: 'income', amount: 5 }, c];
  assert.deepEqual(yearEntries(2027), [a, c]);
  assert.deepEqual(yearEntries('2026'), [b]);
  assert.deepEqual(yearEntries(2030), []);
});

test('business list is created when missing or broken', () => {
  for (const broken of [undefined, 'text', { a: 1 }]) {
    S.settings = { bizList: broken };
    assert.deepEqual(bizList(), []);
    assert.ok(Array.isArray(S.settings.bizList));
    assert.equal(bizList(), S.settings.bizList);
  }
  S.settings = { bizList: ['ゲーム'] };
  assert.deepEqual(bizList(), ['ゲーム']);
});

test('business filter', () => {
  const game = { biz: 'ゲーム' };
  const none = {};
  assert.equal(bizOf(game), 'ゲーム');
  assert.equal(bizOf(none), '');
  for (const v of ['*', undefined]) assert.ok(inBiz(game, v) && inBiz(none, v));
  assert.deepEqual([inBiz(game, ''), inBiz(none, '')], [false, true]);
  assert.deepEqual([inBiz(game, 'ゲーム'), inBiz(none, 'ゲーム')], [true, false]);
});

test('business names: list order, then names found, then the unassigned group', () => {
  S.settings = { bizList: ['ゲーム', '執筆'] };
  const list = [{ biz: '動画' }, {}, { biz: 'ゲーム' }, { biz: '動画' }, { biz: '講座' }];
  assert.deepEqual(bizNames(list), ['ゲーム', '執筆', '動画', '講座', '']);
  assert.deepEqual(bizNames([{ biz: '動画' }]), ['ゲーム', '執筆', '動画']);
  S.settings = { bizList: ['ゲーム', 'ゲーム', ''] };
  assert.deepEqual(bizNames([{}]), ['ゲーム', '']);
  S.settings = {};
  assert.deepEqual(bizNames([{}, {}]), []); // unassigned alone is no breakdown
  assert.deepEqual(bizNames([]), []);
  assert.equal(bizLabel(''), '未分類');
  assert.equal(bizLabel('ゲーム'), 'ゲーム');
});
