// The consumption tax of an invoice-registered year: which simplified rate the estimate may use,
// judged from the sales of the base period (the tax year two years back).
import { yen } from '../foundation/format.js';
import { yearEntries } from '../model/totals.js';
import { rowMeetingYear } from './dated.js';

// Sales of the base period above this make a year taxable whatever the registration (消費税法9条).
export const TAXABLE_SALES_LINE = 10000000;

// Special rates for a business that is taxable only because it registered, by the days its taxable
// period includes; the first row met wins. 2割特例: 平成28年改正法附則51条の2 (2023-10-01〜2026-09-30);
// 3割特例: 令和8年度改正, individuals only (the periods of 2027 and 2028).
export const SPECIAL_RATES = [
  { from: '2023-10-01', to: '2026-09-30', r: 0.2, name: '2割特例' },
  { from: '2026-10-01', to: '2028-09-30', r: 0.3, name: '3割特例' },
];

// What the app can estimate otherwise: 簡易課税 at the service business's deemed purchase rate of 50 %.
export const SIMPLIFIED_SERVICE = { r: 0.5, name: '簡易課税（サービス業）' };

const KANI_NOTICE = '簡易課税を使うには、原則としてその年が始まる前に「消費税簡易課税制度選択届出書」を出しておく必要があります。';

// The rate record { r, name } of a tax year when nothing bars its special rate.
export function consumptionRate(y) {
  const row = rowMeetingYear(SPECIAL_RATES, y);
  return row ? { r: row.r, name: row.name } : { ...SIMPLIFIED_SERVICE };
}

// Sales of the base period of year y from the stored entries, or null when none of that year is stored.
export function basePeriodSales(y) {
  const pool = yearEntries(Number(y) - 2);
  if (pool.length === 0) return null;
  return pool.reduce((s, e) => (e.kind === 'income' ? s + (Number(e.amount) || 0) : s), 0);
}

// The rate a registered year's estimate uses and why: { rate: { r, name }, special, reason, notice,
// note }. reason: why a special rate is barred or assumed (null when neither); notice: what 簡易課税
// needs (null with a special rate); note: the sentences under an estimate. baseSales null: the base
// period is not recorded.
export function consumptionBasis(y, baseSales = null) {
  const Y = Number(y);
  const row = rowMeetingYear(SPECIAL_RATES, Y);
  const known = typeof baseSales === 'number' && Number.isFinite(baseSales);
  const simplified = (reason) => ({
    rate: { ...SIMPLIFIED_SERVICE },
    special: false,
    reason,
    notice: KANI_NOTICE,
    note: `${reason ?? ''}${SIMPLIFIED_SERVICE.name}で計算した目安です。${KANI_NOTICE}`,
  });
  if (!row) return simplified(null);
  if (known && baseSales > TAXABLE_SALES_LINE) {
    return simplified(`${Y - 2}年（基準期間）の売上が ${yen(baseSales)} で1,000万円を超えているため、${row.name}は使えません。`);
  }
  const reason = known ? null : `${row.name}は、${Y - 2}年（基準期間）の売上が1,000万円以下だったものとして計算しています（${Y - 2}年の記録がないため）。`;
  return { rate: { r: row.r, name: row.name }, special: true, reason, notice: null, note: reason };
}
