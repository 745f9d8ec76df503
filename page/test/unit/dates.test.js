import test from 'node:test';
import assert from 'node:assert/strict';
import { shiftBiz, fmtD, fmtDY, addMonths, parseD } from '../../tax/dates.js';

const ymd = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

test('shiftBiz moves Saturdays and Sundays to the next Monday and leaves weekdays alone', () => {
  const cases = [
    ['2025-03-15', '2025-03-17'], // Saturday
    ['2026-03-15', '2026-03-16'], // Sunday
    ['2026-02-16', '2026-02-16'], // Monday
    ['2028-03-15', '2028-03-15'], // Wednesday
    ['2029-03-31', '2029-04-02'], // Saturday across a month end
    ['2030-02-16', '2030-02-18'], // Saturday
    ['2027-03-15', '2027-03-15'], // Monday
  ];
  for (const [from, to] of cases) assert.equal(ymd(shiftBiz(parseD(from))), to, from);
});

test('shiftBiz returns a new date', () => {
  const d = parseD('2026-03-15');
  shiftBiz(d);
  assert.equal(ymd(d), '2026-03-15');
});

test('fmtD and fmtDY write months and days without leading zeros', () => {
  assert.equal(fmtD(parseD('2027-03-05')), '3月5日');
  assert.equal(fmtDY(parseD('2027-03-15')), '2027年3月15日');
  assert.equal(fmtDY(parseD('2026-12-31')), '2026年12月31日');
});

test('addMonths keeps the day or falls back to the last day of a shorter month', () => {
  const cases = [
    ['2026-01-31', 1, '2026-02-28'],
    ['2028-01-31', 1, '2028-02-29'], // leap year
    ['2025-12-31', 1, '2026-01-31'], // across the year
    ['2026-12-31', 2, '2027-02-28'],
    ['2026-05-10', 2, '2026-07-10'],
    ['2026-08-31', 1, '2026-09-30'],
    ['2026-03-31', -1, '2026-02-28'],
    ['2026-05-18', 2, '2026-07-18'], // a Saturday: not moved off the weekend
    ['2026-03-01', 2, '2026-05-01'],
  ];
  for (const [ds, m, want] of cases) assert.equal(ymd(addMonths(ds, m)), want, `${ds} + ${m}`);
});

test('parseD reads local midnight and rejects texts that are not dates', () => {
  const d = parseD('2026-02-16');
  assert.deepEqual([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()], [2026, 1, 16, 0]);
  for (const bad of ['', null, undefined, '2026/02/16', 'abc', '26-02-16']) assert.equal(parseD(bad), null, String(bad));
});
