// Extra income tax and resident tax caused by side income, per filing mode. A rough model:
// social insurance at 15 % of salary, no other deductions. Every step is double arithmetic in
// the order written, floored where noted; the expected figures depend on that order.
import { rowOn, yearEnd } from './dated.js';

// Salary income deduction. Rows of a scale: up to and including `upTo`, k = fixed, or salary × rate + add.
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
// The scale and its floor by tax year. 所得税法28条3項 (令和2年分から; 最低保障額65万円は令和7年度改正),
// 69万円は令和8年度改正, 2026–2027年分だけの5万円の上乗せは租税特別措置法 (令和8年度改正).
export const KYUYO_KOJO = [
  { from: '2020-01-01', to: '2024-12-31', scale: KYUYO_TO_2024, min: 0 },
  { from: '2025-01-01', to: '2025-12-31', scale: KYUYO_FROM_2025, min: 650000 },
  { from: '2026-01-01', to: '2027-12-31', scale: KYUYO_FROM_2025, min: 740000 },
  { from: '2028-01-01', to: '9999-12-31', scale: KYUYO_FROM_2025, min: 690000 },
];

// Basic deduction of the income tax by total income (up to and including `upTo`), by tax year.
// 所得税法86条 and the additions for lower incomes of 租税特別措置法41条の16の2 (令和7年度改正, 令和8年度改正:
// 2026–2027年分は489万円以下に上乗せ, 2028年分から上乗せは132万円以下だけ).
const KISO_OVER_2350 = [
  { upTo: 24000000, amount: 480000 },
  { upTo: 24500000, amount: 320000 },
  { upTo: 25000000, amount: 160000 },
  { upTo: Infinity, amount: 0 },
];
export const KISO = [
  { from: '2020-01-01', to: '2024-12-31', scale: [{ upTo: 23500000, amount: 480000 }, ...KISO_OVER_2350] },
  {
    from: '2025-01-01', to: '2025-12-31',
    scale: [
      { upTo: 1320000, amount: 950000 },
      { upTo: 3360000, amount: 880000 },
      { upTo: 4890000, amount: 680000 },
      { upTo: 6550000, amount: 630000 },
      { upTo: 23500000, amount: 580000 },
      ...KISO_OVER_2350,
    ],
  },
  {
    from: '2026-01-01', to: '2027-12-31',
    scale: [
      { upTo: 4890000, amount: 1040000 },
      { upTo: 6550000, amount: 670000 },
      { upTo: 23500000, amount: 620000 },
      ...KISO_OVER_2350,
    ],
  },
  {
    from: '2028-01-01', to: '9999-12-31',
    scale: [
      { upTo: 1320000, amount: 990000 },
      { upTo: 23500000, amount: 620000 },
      ...KISO_OVER_2350,
    ],
  },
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
  const { scale, min } = rowOn(KYUYO_KOJO, yearEnd(y));
  const r = rowFor(scale, sal);
  const k = Math.floor(r.fixed !== undefined ? r.fixed : sal * r.rate + r.add);
  return Math.min(sal, Math.max(min, k));
}

export function kiso(total, y) {
  return rowFor(rowOn(KISO, yearEnd(y)).scale, total).amount;
}

// Where year y's basic deduction steps down at total incomes up to 23,500,000 yen: [{ over, from, to }].
export function kisoSteps(y) {
  const { scale } = rowOn(KISO, yearEnd(y));
  const out = [];
  for (let i = 0; i + 1 < scale.length && scale[i].upTo < 23500000; i++) {
    out.push({ over: scale[i].upTo, from: scale[i].amount, to: scale[i + 1].amount });
  }
  return out;
}

export function incomeTaxOn(c) {
  const base = Math.floor(Math.max(0, c) / 1000) * 1000;
  const r = rowFor(BRACKETS, base);
  return Math.floor((base * r.rate - r.sub) * RECONSTRUCTION);
}

// Total income and social insurance of a salary with a side income.
function incomeOf(sal, side, y) {
  const G = Math.max(0, sal - kyuyoKojo(sal, y));
  return { s: sal * SOCIAL_INSURANCE, T: Math.max(0, G + side) };
}

// The income tax alone (with the reconstruction surtax) of a salary and a side income.
export function incomeTax(sal, side, y) {
  const { s, T } = incomeOf(sal, side, y);
  return incomeTaxOn(T - s - kiso(T, y));
}

export function taxTotal(sal, side, y) {
  const { s, T } = incomeOf(sal, side, y);
  const residentTax = Math.max(0, Math.floor((T - s - RESIDENT_KISO) * RESIDENT_RATE));
  return incomeTax(sal, side, y) + residentTax;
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
