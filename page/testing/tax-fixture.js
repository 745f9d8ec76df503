// Page state fixtures for the tax unit tests: a clean state for one year and small entry makers.
import { S } from '../foundation/state.js';

export const DEFAULT_Q = { yearEnd: true, multiSal: false, otherFiling: false, furusato: false, itch: false };

// year: the selected year; q: answers over the defaults; years: per-year settings by year.
export function setState({ year = 2026, q = {}, years = {}, city = '', entries = [], done = {} } = {}) {
  S.year = year;
  S.entries = entries;
  S.settings = {
    q: { ...DEFAULT_Q, ...q },
    done,
    city,
    years,
    srcType: {},
    plan: { salary: null, softCost: 0, proj: {}, eval: {} },
    custom: { income: [], expense: [], accounts: [], acctMap: {} },
    bizList: [],
  };
}

let seq = 0;
export const income = (amount, date = '2026-06-01', more = {}) => ({
  id: `t${++seq}`, date, kind: 'income', source: 'コンテンツ販売（noteなど）', memo: '', currency: 'JPY',
  foreign: null, fx: null, amount, ratio: 100, withholding: 0, evidence: '', ...more,
});
export const expense = (amount, date = '2026-06-01', more = {}) => ({
  id: `t${++seq}`, date, kind: 'expense', source: 'ソフト・素材', memo: '', currency: 'JPY',
  foreign: null, fx: null, amount, ratio: 100, withholding: 0, evidence: '', ...more,
});

// Entries of the selected year whose profit is p (one income, or one expense for a loss).
export const profitOf = (p, year = S.year) =>
  p >= 0 ? [income(p, `${year}-06-01`)] : [expense(-p, `${year}-06-01`)];
