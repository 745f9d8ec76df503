// Extra income tax and resident tax caused by side income, per filing mode. A rough model:
// social insurance at 15 % of salary, no other deductions. Every step is double arithmetic in
// the order written, floored where noted; the expected figures depend on that order.

// Salary income deduction. Rows: up to and including `upTo`, k = fixed, or salary × rate + add.
const KYUYO_TO_2024 = [
  { upTo: 1625000, fixed: 550000 },
  { upTo: 1800000, rate: 0.4, add: -100000 },
  { upTo: 3600000, rate: 0.3, add: 80000 },
  { upTo: 6600000, rate: 0.2, add: 440000 },
  { upTo: 8500000, rate: 0.1, add: 1100000 },
  { upTo: Infinity, fixed: 1950000 },
];
const KYUYO_FROM_2025 = [
  { upTo: 1900000, fixed: 650000 },
  { upTo: 3600000, rate: 0.3, add: 80000 },
  { upTo: 6600000, rate: 0.2, add: 440000 },
  { upTo: 8500000, rate: 0.1, add: 1100000 },
  { upTo: Infinity, fixed: 1950000 },
];
// Floor of the deduction from 2025 on, by first year it applies (latest first).
const KYUYO_MINIMUM = [
  { from: 2026, min: 740000 },
  { from: 2025, min: 650000 },
];

// Basic deduction by total income; columns: up to 2024, 2025, from 2026.
const KISO = [
  { upTo: 1320000, by: [480000, 950000, 1040000] },
  { upTo: 3360000, by: [480000, 880000, 1040000] },
  { upTo: 4890000, by: [480000, 680000, 1040000] },
  { upTo: 6550000, by: [480000, 630000, 670000] },
  { upTo: 23500000, by: [480000, 580000, 620000] },
  { upTo: 24000000, by: [480000, 480000, 480000] },
  { upTo: 24500000, by: [320000, 320000, 320000] },
  { upTo: 25000000, by: [160000, 160000, 160000] },
  { upTo: Infinity, by: [0, 0, 0] },
];

// Income tax brackets on taxable income c: t = c × rate − sub.
const BRACKETS = [
  { upTo: 1950000, rate: 0.05, sub: 0 },
  { upTo: 3300000, rate: 0.1, sub: 97500 },
  { upTo: 6950000, rate: 0.2, sub: 427500 },
  { upTo: 9000000, rate: 0.23, sub: 636000 },
  { upTo: 18000000, rate: 0.33, sub: 1536000 },
  { upTo: 40000000, rate: 0.4, sub: 2796000 },
  { upTo: Infinity, rate: 0.45, sub: 4796000 },
];

const RECONSTRUCTION = 1.021; // special reconstruction income tax on top of income tax
const SOCIAL_INSURANCE = 0.15;
const RESIDENT_KISO = 430000;
const RESIDENT_RATE = 0.10;
const BLUE_UNIT = 10000; // blue deduction levels are in units of 10,000 yen

const rowFor = (rows, v) => rows.find((r) => v <= r.upTo) || rows[rows.length - 1];

export function kyuyoKojo(sal, y) {
  const year = Number(y);
  const r = rowFor(year <= 2024 ? KYUYO_TO_2024 : KYUYO_FROM_2025, sal);
  const k = Math.floor(r.fixed !== undefined ? r.fixed : sal * r.rate + r.add);
  if (year <= 2024) return Math.min(sal, k);
  const min = (KYUYO_MINIMUM.find((m) => year >= m.from) || KYUYO_MINIMUM[0]).min;
  return Math.min(sal, Math.max(min, k));
}

export function kiso(total, y) {
  const year = Number(y);
  const col = year <= 2024 ? 0 : year === 2025 ? 1 : 2;
  return rowFor(KISO, total).by[col];
}

export function incomeTaxOn(c) {
  const base = Math.floor(Math.max(0, c) / 1000) * 1000;
  const r = rowFor(BRACKETS, base);
  return Math.floor((base * r.rate - r.sub) * RECONSTRUCTION);
}

export function taxTotal(sal, side, y) {
  const G = Math.max(0, sal - kyuyoKojo(sal, y));
  const s = sal * SOCIAL_INSURANCE;
  const T = Math.max(0, G + side);
  const incomeTax = incomeTaxOn(T - s - kiso(T, y));
  const residentTax = Math.max(0, Math.floor((T - s - RESIDENT_KISO) * RESIDENT_RATE));
  return incomeTax + residentTax;
}

// Side income a filing mode lets into the total income.
function sideIncome(P, mode, lvl) {
  if (mode === 'zatsu') return Math.max(0, P); // a miscellaneous loss cannot offset salary
  if (mode === 'white') return P;
  if (P <= 0) return P;
  return P - Math.min(P, (Number(lvl) || 0) * BLUE_UNIT); // blue deduction never makes it negative
}

export function sideTax(sal, P, mode, lvl, y) {
  return taxTotal(sal, sideIncome(P, mode, lvl), y) - taxTotal(sal, 0, y);
}
