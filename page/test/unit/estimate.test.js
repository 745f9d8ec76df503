import { test } from 'node:test';
import assert from 'node:assert/strict';
import { kyuyoKojo, kiso, incomeTaxOn, taxTotal, sideTax } from '../../tax/estimate.js';

test('salary income deduction by year', () => {
  const cases = [
    [4000000, 2024, 1240000], [4000000, 2025, 1240000], [4000000, 2026, 1240000],
    [2000000, 2026, 740000], [2000000, 2025, 680000], [2200000, 2026, 740000],
    [1700000, 2024, 580000], [1625000, 2024, 550000], [1800000, 2024, 620000],
    [600000, 2026, 600000], [0, 2026, 0], [0, 2024, 0],
    [10000000, 2026, 1950000], [8500000, 2024, 1950000],
  ];
  for (const [sal, y, want] of cases) assert.equal(kyuyoKojo(sal, y), want, `${sal} ${y}`);
});

test('basic deduction by total income and year', () => {
  const cases = [
    [4890000, 2026, 1040000], [4890001, 2026, 670000], [23500001, 2026, 480000],
    [25000000, 2026, 160000], [25000001, 2026, 0],
    [1320000, 2025, 950000], [1320001, 2025, 880000],
    [24000000, 2024, 480000], [24000001, 2024, 320000], [0, 2024, 480000],
  ];
  for (const [total, y, want] of cases) assert.equal(kiso(total, y), want, `${total} ${y}`);
});

test('income tax with the reconstruction surtax, figures of double arithmetic', () => {
  const cases = [
    [-50000, 0], [0, 0], [999, 0], [20000, 1020], [1120000, 57175], [1000000, 51049],
    [1950999, 99547], [3300000, 237382], [50000000, Math.floor((50000000 * 0.45 - 4796000) * 1.021)],
  ];
  for (const [c, want] of cases) assert.equal(incomeTaxOn(c), want, String(c));
});

test('total tax of a salary', () => {
  assert.equal(taxTotal(4000000, 0, 2026), 230175);
  assert.equal(taxTotal(0, 0, 2026), 0);
});

test('extra tax of side income per filing mode', () => {
  const cases = [
    [300000, 'zatsu', 0, 2026, 45316], [300000, 'white', 0, 2026, 45316],
    [300000, 'blue', 10, 2026, 30211], [300000, 'blue', 65, 2026, 0],
    [300000, 'zatsu', 0, 2025, 45315],
    [-200000, 'zatsu', 0, 2026, 0], [-200000, 'white', 0, 2026, -30210],
    [-200000, 'blue', 10, 2026, -30210], [-200000, 'blue', 65, 2026, -30210],
    [1000000, 'zatsu', 0, 2026, 159729], [1000000, 'blue', 10, 2026, 139519],
    [1000000, 'blue', 65, 2026, 52868],
    [650000, 'blue', 65, 2026, 0], [100000, 'blue', 10, 2026, 0],
    [300000, 'other', 10, 2026, 30211], // any unknown mode is blue
  ];
  for (const [P, mode, lvl, y, want] of cases) assert.equal(sideTax(4000000, P, mode, lvl, y), want, `${P} ${mode} ${lvl} ${y}`);
});
