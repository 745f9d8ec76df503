import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deductibleShareOn } from '../../tax/invoice-transition.js';

test('the deductible share steps down on each border of the transitional measure', () => {
  const cases = [
    ['2023-09-30', 0],
    ['2023-10-01', 0.8],
    ['2026-09-30', 0.8],
    ['2026-10-01', 0.7],
    ['2028-09-30', 0.7],
    ['2028-10-01', 0.5],
    ['2030-09-30', 0.5],
    ['2030-10-01', 0.3],
    ['2031-09-30', 0.3],
    ['2031-10-01', 0],
    ['', 0],
  ];
  for (const [date, share] of cases) assert.equal(deductibleShareOn(date), share, date);
});
