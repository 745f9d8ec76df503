import test from 'node:test';
import assert from 'node:assert/strict';
import { deadlines, kaigyoDeadline, blueDeadline, consumptionRate, invoiceTax, blueLevels } from '../../tax/deadlines.js';
import { fmtDY } from '../../tax/dates.js';
import { S } from '../../foundation/state.js';
import { setState, income } from '../../testing/tax-fixture.js';

test('deadlines of a tax year, moved off weekends where the rule says', () => {
  const cases = [
    // year, fileStart, fileEnd, jumin, consumption, jan, dec
    [2025, '2026年2月16日', '2026年3月16日', '2026年3月16日', '2026年3月31日', '2026年1月31日', '2025年12月31日'],
    [2026, '2027年2月16日', '2027年3月15日', '2027年3月15日', '2027年3月31日', '2027年1月31日', '2026年12月31日'],
    [2028, '2029年2月16日', '2029年3月15日', '2029年3月15日', '2029年4月2日', '2029年1月31日', '2028年12月31日'],
    [2029, '2030年2月18日', '2030年3月15日', '2030年3月15日', '2030年4月1日', '2030年1月31日', '2029年12月31日'],
  ];
  for (const [y, ...want] of cases) {
    const d = deadlines(y);
    assert.deepEqual([d.fileStart, d.fileEnd, d.jumin, d.consumption, d.jan, d.dec].map(fmtDY), want, String(y));
  }
  // The closing date is not moved: 31 January 2027 is a Sunday.
  assert.equal(deadlines('2026').jan.getDay(), 0);
});

test('kaigyoDeadline: one month before 2026, the filing deadline of the opening year from 2026', () => {
  const cases = [
    ['2025-12-31', '2026年1月31日', '開業日から1か月以内'],
    ['2025-12-10', '2026年1月10日', '開業日から1か月以内'],
    ['2025-01-31', '2025年2月28日', '開業日から1か月以内'],
    ['2026-01-01', '2027年3月15日', '開業した年分の確定申告期限'],
    ['2026-03-10', '2027年3月15日', '開業した年分の確定申告期限'],
    ['2025-06-01', '2025年7月1日', '開業日から1か月以内'],
    ['2027-04-01', '2028年3月15日', '開業した年分の確定申告期限'],
    ['2024-12-10', '2025年1月10日', '開業日から1か月以内'],
  ];
  for (const [k, date, why] of cases) assert.deepEqual({ ...kaigyoDeadline(k), date: fmtDY(kaigyoDeadline(k).date) }, { date, why }, k);
});

test('blueDeadline: two months from an opening from 16 January of the year, else 15 March moved off weekends', () => {
  const cases = [
    [2026, '2026-01-15', '2026年3月16日', 'その年の3月15日まで'],
    [2026, '2026-01-16', '2026年3月16日', '開業日から2か月以内'],
    [2026, '2026-12-31', '2027年2月28日', '開業日から2か月以内'],
    [2026, '2026-05-10', '2026年7月10日', '開業日から2か月以内'],
    [2026, '2025-06-01', '2026年3月16日', 'その年の3月15日まで'],
    [2026, '', '2026年3月16日', 'その年の3月15日まで'],
    [2026, undefined, '2026年3月16日', 'その年の3月15日まで'],
    [2027, '', '2027年3月15日', 'その年の3月15日まで'],
    [2025, '', '2025年3月17日', 'その年の3月15日まで'],
  ];
  for (const [y, k, date, why] of cases) {
    const r = blueDeadline(y, k);
    assert.deepEqual({ date: fmtDY(r.date), why: r.why }, { date, why }, `${y} ${k}`);
  }
});

test('consumptionRate by tax year', () => {
  const cases = [[2025, 0.2, '2割特例'], [2026, 0.2, '2割特例'], [2027, 0.3, '3割特例'], [2028, 0.3, '3割特例'],
    [2029, 0.5, '簡易課税（サービス業）'], [2035, 0.5, '簡易課税（サービス業）']];
  for (const [y, r, name] of cases) assert.deepEqual(consumptionRate(y), { r, name }, String(y));
});

test('invoiceTax estimates from domestic sales since the registration, down to 100 yen', () => {
  setState();
  const on = { invoice: true, invoiceFrom: '' };
  const cases = [
    [550000, 2026, 10000],
    [1000000, 2026, 18100],
    [1000000, 2027, 27200],
    [1000000, 2029, 45400],
    [0, 2026, 0],
  ];
  for (const [amount, y, tax] of cases) {
    const r = invoiceTax([income(amount, `${y}-05-01`)], y, on);
    assert.equal(r.tax, tax, `${amount} in ${y}`);
    assert.equal(r.base, amount);
    assert.deepEqual(r.rate, consumptionRate(y));
  }
});

test('invoiceTax leaves out unregistered years, sales before the start, overseas sources and expenses', () => {
  setState();
  const list = [
    income(100000, '2026-06-30'),
    income(200000, '2026-07-01'),
    income(400000, '2026-08-01', { source: 'ゲーム・アプリ販売（itch.ioなど）' }), // overseas by default
    income(800000, '2026-09-01', { source: 'アフィリエイト' }),
    { ...income(50000, '2026-09-01'), kind: 'expense' },
  ];
  assert.deepEqual(invoiceTax(list, 2026, { invoice: false }), { base: 0, tax: 0 });
  assert.equal(invoiceTax(list, 2026, { invoice: true, invoiceFrom: '2026-07-01' }).base, 1000000);
  assert.equal(invoiceTax(list, 2026, { invoice: true, invoiceFrom: '' }).base, 1100000);
  // A source the user marked as overseas is left out too.
  S.settings.srcType = { 'アフィリエイト': 'overseas' };
  assert.equal(invoiceTax(list, 2026, { invoice: true, invoiceFrom: '' }).base, 300000);
});

test('blueLevels: 55 is offered only up to 2026', () => {
  assert.deepEqual(blueLevels(2026).map((p) => p[0]), [65, 55, 10]);
  assert.deepEqual(blueLevels(2027), [[65, '65万円（複式簿記＋e-Taxで期限内に提出）'], [10, '10万円（簡易な帳簿、または紙で提出）']]);
  assert.equal(blueLevels(2026)[2][1], '10万円（簡易な帳簿）');
});
