import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import {
  DEP_RATE, depRate, isAsset, yearOf, depSchedule, depInYear, bookValueEnd, deductibleIn,
  deductible, assetLabel, carryAssets, smallLimit, assetOptions,
} from '../../model/depreciation.js';

const asset = (amount, date, method = 'teigaku', life = 4, ratio = 100) =>
  ({ kind: 'expense', date, amount, ratio, asset: { method, life } });

// Consecutive amounts from the first year on.
const run = (y0, ...amounts) => Object.fromEntries(amounts.map((a, i) => [y0 + i, a]));

beforeEach(() => {
  S.entries = [];
  S.settings = {};
  S.year = 2026;
});

test('rates: table values follow the round-up rule, lives beyond the table use it', () => {
  for (const [n, r] of Object.entries(DEP_RATE)) assert.equal(r, Math.ceil(1000 / n) / 1000, `life ${n}`);
  assert.equal(depRate(7), 0.143);
  assert.equal(depRate(21), 0.048);
  assert.equal(depRate(30), 0.034);
  assert.equal(depRate(50), 0.02);
});

test('schedules', () => {
  const cases = [
    ['straight-line, April, life 4', asset(300000, '2026-04-15'), run(2026, 56250, 75000, 75000, 75000, 18749)],
    ['straight-line, December, one month', asset(100000, '2026-12-01'), run(2026, 2083, 25000, 25000, 25000, 22916)],
    ['double product just short of 14,300', asset(100000, '2026-01-10', 'teigaku', 7),
      run(2026, 14299, 14299, 14299, 14299, 14299, 14299, 14205)],
    ['life 50, July', asset(1000000, '2026-07-01', 'teigaku', 50), run(2026, 10000, ...Array(49).fill(20000), 9999)],
    ['three-year, remainder last', asset(100000, '2026-05-01', 'ikkatsu'), run(2026, 33333, 33333, 33334)],
    ['three-year ignores the month', asset(150000, '2026-12-31', 'ikkatsu'), run(2026, 50000, 50000, 50000)],
    ['tiny cost floors to nothing', asset(500, '2026-12-01', 'teigaku', 50), {}],
    ['one yen', asset(1, '2026-01-01'), {}],
    ['tiny cost stops after 60 years', asset(149, '2026-01-01', 'teigaku', 50), run(2026, ...Array(60).fill(2))],
    ['two yen, life 2', asset(2, '2026-01-01', 'teigaku', 2), { 2026: 1 }],
    ['negative cost', asset(-5000, '2026-01-01'), {}],
    ['missing cost', { kind: 'expense', date: '2026-01-01', asset: { method: 'ikkatsu' } }, {}],
    ['missing month counts as January', asset(100000, '2026-00-01', 'teigaku', 7),
      run(2026, 14299, 14299, 14299, 14299, 14299, 14299, 14205)],
    ['life over 50 is held to 50', asset(1000000, '2026-07-01', 'teigaku', 80), run(2026, 10000, ...Array(49).fill(20000), 9999)],
    ['missing life counts as 4', asset(300000, '2026-04-15', 'teigaku', undefined), run(2026, 56250, 75000, 75000, 75000, 18749)],
    ['life 1 is held to 2', asset(100000, '2026-01-01', 'teigaku', 1), run(2026, 50000, 49999)],
    ['not an asset', { kind: 'expense', date: '2026-01-01', amount: 500000 }, {}],
  ];
  for (const [name, e, want] of cases) assert.deepEqual(depSchedule(e), want, name);
});

test('deductible share: half up, per year, zero outside the schedule and for other kinds', () => {
  const a = asset(300000, '2026-04-15', 'teigaku', 4, 50);
  assert.deepEqual([2025, 2026, 2027, 2028, 2029, 2030, 2031].map((y) => deductibleIn(a, y)),
    [0, 28125, 37500, 37500, 37500, 9375, 0]);
  assert.equal(deductibleIn({ ...a, ratio: 33 }, 2026), 18563); // 18,562.5
  assert.equal(deductibleIn({ ...a, ratio: undefined }, 2027), 75000);
  assert.equal(deductibleIn({ ...a, ratio: 0 }, 2027), 0);
  assert.equal(deductible(a), 28125);
  assert.equal(depInYear(a, '2027'), 75000);

  const plain = { kind: 'expense', date: '2026-03-01', amount: 12345, ratio: 50 };
  assert.equal(deductibleIn(plain, 2026), 6173); // 6,172.5
  assert.equal(deductibleIn(plain, 2027), 0);
  assert.equal(deductibleIn(plain, 2025), 0);
  assert.equal(deductibleIn({ ...plain, asset: { method: 'shougaku', life: 4 }, amount: 280000 }, 2026), 140000);
  assert.equal(deductibleIn({ ...plain, kind: 'income' }, 2026), 0);
  assert.equal(deductibleIn({ ...a, kind: 'income' }, 2027), 0);
});

test('book value at year end', () => {
  const a = asset(300000, '2026-04-15');
  assert.deepEqual([2025, 2026, 2029, 2030, 2040].map((y) => bookValueEnd(a, y)), [300000, 243750, 18750, 1, 1]);
  const b = asset(100000, '2026-04-15', 'ikkatsu');
  assert.deepEqual([2026, 2027, 2028, 2029].map((y) => bookValueEnd(b, y)), [66667, 33334, 0, 0]);
  assert.equal(bookValueEnd({ kind: 'expense', date: '2026-01-01' }, 2026), 0);
});

test('asset recognition, year and labels', () => {
  assert.equal(isAsset(asset(100000, '2026-01-01')), true);
  assert.equal(isAsset(asset(100000, '2026-01-01', 'ikkatsu')), true);
  assert.equal(isAsset(asset(100000, '2026-01-01', 'shougaku')), false);
  assert.equal(isAsset({ ...asset(100000, '2026-01-01'), kind: 'income' }), false);
  assert.equal(isAsset({ kind: 'expense', amount: 100000 }), false);
  assert.equal(isAsset(null), false);
  assert.equal(yearOf({ date: '2027-02-03' }), 2027);
  assert.ok(Number.isNaN(yearOf({})));
  // Four ASCII digits lead, or there is no year: short, spaced, full-width or non-text dates match none.
  assert.equal(yearOf({ date: '0012x' }), 12);
  for (const date of ['202', ' 2026-01-01', '20a6-01-01', '２０２６-01-01', 20260101, null]) assert.ok(Number.isNaN(yearOf({ date })), String(date));
  assert.equal(assetLabel(asset(100000, '2026-01-01', 'teigaku', 6)), '減価償却（定額法・6年）');
  assert.equal(assetLabel(asset(100000, '2026-01-01', 'ikkatsu')), '一括償却資産（3年で均等）');
  assert.equal(assetLabel(asset(100000, '2026-01-01', 'shougaku')), '少額減価償却資産の特例');
  assert.equal(assetLabel({ kind: 'expense' }), '');
  assert.equal(assetLabel(asset(100000, '2026-01-01', 'other')), '');
});

test('carried assets: earlier years still depreciating, stored entries in order', () => {
  const bought2026 = asset(300000, '2026-04-15');
  const ended2026 = asset(2, '2026-01-01', 'teigaku', 2);
  const bought2027 = asset(300000, '2027-02-01');
  const ordinary = { kind: 'expense', date: '2026-01-01', amount: 500000 };
  const lumpSum = asset(150000, '2025-06-01', 'ikkatsu');
  S.entries = [bought2026, ended2026, bought2027, ordinary, lumpSum];
  assert.deepEqual(carryAssets(2027), [bought2026, lumpSum]);
  assert.deepEqual(carryAssets('2028'), [bought2026, bought2027]);
  assert.deepEqual(carryAssets(2026), [lumpSum]);
});

test('method offers at the thresholds', () => {
  S.settings = { years: { 2026: { mode: 'blue', applied: true }, 2025: { mode: 'blue' } } };
  const offer = (amount, date) => assetOptions({ kind: 'expense', date, amount }).map(([m]) => m);
  const cases = [
    [99999, '2026-03-31', []],
    [100000, '2026-03-31', ['shougaku', 'ikkatsu', 'teigaku']],
    [150000, '2026-03-31', ['shougaku', 'ikkatsu', 'teigaku']],
    [200000, '2026-03-31', ['shougaku', 'teigaku']],
    [250000, '2026-03-31', ['shougaku', 'teigaku']],
    [299999, '2026-03-31', ['shougaku', 'teigaku']],
    [300000, '2026-03-31', ['teigaku']],
    [350000, '2026-03-31', ['teigaku']],
    [350000, '2026-04-01', ['shougaku', 'teigaku']],
    [400000, '2026-04-01', ['teigaku']],
    [150000, '2025-06-01', ['ikkatsu', 'teigaku']], // blue without approval filed
    [150000, '2027-06-01', ['ikkatsu', 'teigaku']], // no settings for the year
  ];
  for (const [amount, date, want] of cases) assert.deepEqual(offer(amount, date), want, `${amount} ${date}`);
  assert.deepEqual(assetOptions({ kind: 'income', date: '2026-05-01', amount: 150000 }), []);

  const labels = Object.fromEntries(assetOptions({ kind: 'expense', date: '2026-03-31', amount: 150000 }));
  assert.equal(labels.shougaku, 'その年に全額を経費にする（少額減価償却資産の特例・青色のみ／30万円未満）');
  assert.equal(labels.ikkatsu, '3年で均等に経費にする（一括償却資産・20万円未満）');
  assert.equal(labels.teigaku, '耐用年数で分けて経費にする（減価償却・定額法）');
  assert.equal(assetOptions({ kind: 'expense', date: '2026-04-01', amount: 150000 })[0][1],
    'その年に全額を経費にする（少額減価償却資産の特例・青色のみ／40万円未満）');
  assert.deepEqual([smallLimit('2026-03-31'), smallLimit('2026-04-01'), smallLimit('2030-01-01')], [300000, 400000, 400000]);
});

test('property: write-off totals, yearly amounts and book values over generated assets', () => {
  let seed = 20260401;
  const rnd = (n) => { // xorshift32, reproducible
    seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
    return (seed >>> 0) % n;
  };
  for (let i = 0; i < 2000; i++) {
    const cost = 100000 + rnd(50000000);
    const month = String(1 + rnd(12)).padStart(2, '0');
    const y0 = 2000 + rnd(40);
    const e = asset(cost, `${y0}-${month}-15`, 'teigaku', 2 + rnd(49), rnd(101));
    const sched = depSchedule(e);
    const years = Object.keys(sched).map(Number);
    const label = JSON.stringify(e);
    assert.equal(Object.values(sched).reduce((s, v) => s + v, 0), cost - 1, label);
    assert.ok(years.length <= 51, label);
    assert.ok(years.every((y, j) => y === y0 + j), label);
    let prev = Infinity;
    for (let y = y0 - 1; y <= y0 + 52; y++) {
      const bv = bookValueEnd(e, y);
      assert.ok(bv <= prev, label);
      assert.equal(depInYear(e, y), sched[y] ?? 0, label);
      prev = bv;
    }

    const lump = asset(cost, `${y0}-${month}-15`, 'ikkatsu');
    assert.equal(Object.values(depSchedule(lump)).reduce((s, v) => s + v, 0), cost);
    assert.equal(bookValueEnd(lump, y0 + 2), 0);
  }
});
