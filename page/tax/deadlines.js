// Dates and rates of a tax year: filing period, payment and declaration deadlines, the business-opening
// notification, the blue-return application, and the consumption-tax estimate of an invoice-registered year.
import { parseD, shiftBiz, addMonths } from './dates.js';
import { srcType } from '../model/vocab.js';
import { consumptionRate, consumptionBasis } from './consumption.js';
import { rowOn, yearEnd } from './dated.js';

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

// The consumption-tax rate of a year lives with its conditions; callers keep importing it from here.
export { consumptionRate };

// baseSales: the base period's sales, or null when that year is not recorded (the special rate is
// then assumed and the estimate's note says so).
export function invoiceTax(list, y, c, baseSales = null) {
  if (!c.invoice) return { base: 0, tax: 0 };
  const start = c.invoiceFrom || `${y}-01-01`;
  let base = 0;
  for (const e of list) {
    if (e.kind !== 'income' || !(String(e.date ?? '') >= start) || srcType(e.source) === 'overseas') continue;
    base += Number(e.amount) || 0;
  }
  const { rate, note, reason, notice } = consumptionBasis(y, baseSales);
  // Tax contained in tax-inclusive sales, times the payable share, down to 100 yen.
  const tax = Math.floor(((base * 10) / 110) * rate.r / 100) * 100;
  return { base, tax, rate, note, reason, notice };
}

// Blue special deduction by tax year (租税特別措置法25条の2; 令和8年度改正 from 2027). levels: the choices
// the plan offers, in 10,000 yen, with their labels; top: the highest level and what it needs, which
// this ledger's books do not meet; simpleBooksCap: base-period sales above which simple books earn
// no deduction at all; etaxOnly: a paper return gets only the 10 level; change: what the row
// brings, for the years before it.
export const BLUE_DEDUCTION = [
  {
    from: '2020-01-01', to: '2026-12-31',
    levels: [
      [65, '65万円（複式簿記＋e-Taxで期限内に提出）'],
      [55, '55万円（複式簿記＋紙で期限内に提出）'],
      [10, '10万円（簡易な帳簿）'],
    ],
    top: { level: 65, needs: '複式簿記の帳簿で期限内にe-Taxで提出するか、優良な電子帳簿で保存すること' },
    simpleBooksCap: null,
    etaxOnly: false,
    change: null,
  },
  {
    from: '2027-01-01', to: '9999-12-31',
    levels: [
      [65, '65万円（複式簿記＋e-Taxで期限内に提出）'],
      [10, '10万円（簡易な帳簿、または紙で提出）'],
    ],
    top: {
      level: 75,
      needs: '65万円の要件（複式簿記・期限内のe-Tax提出）に加えて、帳簿を「優良な電子帳簿」として保存するか、インボイスなどの取引データから電子的に記帳していること',
    },
    simpleBooksCap: 10000000,
    etaxOnly: true,
    change: '紙で出す青色は10万円控除に。65万円はe-Tax必須。75万円はe-Taxに加えて優良な電子帳簿か取引データから電子的につけた帳簿が必要（この帳簿は対象外）。簡易な帳簿は前々年の売上が1,000万円を超えると控除なし',
  },
];

export const blueDeductionOn = (y) => rowOn(BLUE_DEDUCTION, yearEnd(y));

// The row that follows year y's, when it brings a change: { date (its first day), year, row }.
export function nextBlueChange(y) {
  const i = BLUE_DEDUCTION.indexOf(blueDeductionOn(y));
  const next = BLUE_DEDUCTION[i + 1];
  if (!next?.change || next.from <= yearEnd(y)) return null;
  return { date: parseD(next.from), year: Number(next.from.slice(0, 4)), row: next };
}

// Deduction levels (in 10,000 yen) and their labels, as [level, label] pairs.
export const blueLevels = (y) => blueDeductionOn(y).levels.map((p) => [...p]);
