// 予定納税: the two advance payments of income tax in the year after a filed return whose tax is
// large enough, estimated from that year's records.
import { S } from '../foundation/state.js';
import { yc } from '../foundation/store.js';
import { yearEntries, totals } from '../model/totals.js';
import { carryAssets } from '../model/depreciation.js';
import { shiftBiz } from './dates.js';
import { incomeTax } from './estimate.js';
import { judge } from './judge.js';
import { planInputs } from './planner.js';

// 所得税法104条・105条: due when the 予定納税基準額 (with the reconstruction surtax from 2013) is
// 150,000 yen or more; a third of it in July (第1期, by 7/31) and in November (第2期, by 11/30),
// each down to 100 yen (国税通則法119条); a deadline on a weekend moves to the Monday.
export const YOTEI_NOZEI = [
  { from: '2013-01-01', to: '9999-12-31', line: 150000, periods: [{ n: 1, month: 7, day: 31 }, { n: 2, month: 11, day: 30 }] },
];

const rule = YOTEI_NOZEI[0];

// The estimate for the year after tax year y. sal: salary; side: the business income entering the
// return (after a blue deduction); wh: tax withheld from that income. The salary's own tax is taken
// as withheld in full, so the base is what the business income adds, less its withholding.
// Result: { base, due, amount, payments: [{ n, date }] }.
export function yoteiNozei({ sal, side, wh = 0, y }) {
  const base = incomeTax(sal, side, y) - incomeTax(sal, 0, y) - wh;
  const due = base >= rule.line;
  const next = Number(y) + 1;
  return {
    base,
    due,
    amount: due ? Math.floor(base / 3 / 100) * 100 : 0,
    payments: rule.periods.map((p) => ({ n: p.n, date: shiftBiz(new Date(next, p.month - 1, p.day)) })),
  };
}

// The estimate after tax year y from the page state, or null when nothing is due: the year's return
// must have been filed (its filing to-do ticked while the judgement asks for a return). Miscellaneous
// income and its withholding stay out of the base by law (所得税法104条), so a "zatsu" year brings none.
export function yoteiAfter(y) {
  const Y = Number(y);
  if (!(S.settings.done || {})[`${Y}:file`]) return null;
  const c = yc(Y);
  if (c.mode === 'zatsu') return null;
  const list = yearEntries(Y);
  const t = totals(list, carryAssets(Y), Y);
  const j = judge(t, list, Y);
  if (!j.filing) return null;
  const { sal, salaryAssumed } = planInputs();
  const r = yoteiNozei({ sal, side: t.profit - j.deduction, wh: t.wh, y: Y });
  return r.due ? { ...r, year: Y, sal, salaryAssumed } : null;
}
