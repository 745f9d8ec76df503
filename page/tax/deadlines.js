// Dates and rates of a tax year: filing period, payment and declaration deadlines, the business-opening
// notification, the blue-return application, and the consumption-tax estimate of an invoice-registered year.
import { parseD, shiftBiz, addMonths } from './dates.js';
import { srcType } from '../model/vocab.js';

export function deadlines(y) {
  const n = Number(y) + 1;
  return {
    fileStart: shiftBiz(new Date(n, 1, 16)),
    fileEnd: shiftBiz(new Date(n, 2, 15)),
    jumin: shiftBiz(new Date(n, 2, 15)),
    consumption: shiftBiz(new Date(n, 2, 31)),
    jan: new Date(n, 0, 31),
    dec: new Date(n - 1, 11, 31),
  };
}

// The notification deadline changed for businesses opened from 2026 on.
const KAIGYO_RULE_CHANGE = new Date(2026, 0, 1);

export function kaigyoDeadline(k) {
  const d = parseD(k);
  if (d && d < KAIGYO_RULE_CHANGE) return { date: addMonths(k, 1), why: '開業日から1か月以内' };
  return { date: deadlines(d ? d.getFullYear() : NaN).fileEnd, why: '開業した年分の確定申告期限' };
}

export function blueDeadline(y, kaigyo) {
  const k = String(kaigyo ?? '');
  const d = parseD(k);
  if (d && k.startsWith(String(y)) && d >= new Date(Number(y), 0, 16)) {
    return { date: addMonths(k, 2), why: '開業日から2か月以内' };
  }
  return { date: shiftBiz(new Date(Number(y), 2, 15)), why: 'その年の3月15日まで' };
}

// Simplified consumption-tax rates by the last tax year they apply to.
const CONSUMPTION_RATES = [
  { until: 2026, r: 0.2, name: '2割特例' },
  { until: 2028, r: 0.3, name: '3割特例' },
  { until: Infinity, r: 0.5, name: '簡易課税（サービス業）' },
];

export function consumptionRate(y) {
  const { r, name } = CONSUMPTION_RATES.find((x) => Number(y) <= x.until);
  return { r, name };
}

export function invoiceTax(list, y, c) {
  if (!c.invoice) return { base: 0, tax: 0 };
  const start = c.invoiceFrom || `${y}-01-01`;
  let base = 0;
  for (const e of list) {
    if (e.kind !== 'income' || !(String(e.date ?? '') >= start) || srcType(e.source) === 'overseas') continue;
    base += Number(e.amount) || 0;
  }
  const rate = consumptionRate(y);
  // Tax contained in tax-inclusive sales, times the payable share, down to 100 yen.
  const tax = Math.floor(((base * 10) / 110) * rate.r / 100) * 100;
  return { base, tax, rate };
}

const BLUE_LEVELS_FROM_2027 = [
  [65, '65万円（複式簿記＋e-Taxで期限内に提出）'],
  [10, '10万円（簡易な帳簿、または紙で提出）'],
];
const BLUE_LEVELS_TO_2026 = [
  [65, '65万円（複式簿記＋e-Taxで期限内に提出）'],
  [55, '55万円（複式簿記＋紙で期限内に提出）'],
  [10, '10万円（簡易な帳簿）'],
];

// Deduction levels (in 10,000 yen) and their labels, as [level, label] pairs.
export const blueLevels = (y) => (Number(y) >= 2027 ? BLUE_LEVELS_FROM_2027 : BLUE_LEVELS_TO_2026).map((p) => [...p]);
