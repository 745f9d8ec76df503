// The year's assets as the return shows them: the depreciation table and the balance sheet of an
// approved blue return, both from the stored entries (never the sample ones).
import { isDemo } from '../foundation/state.js';
import { assetEntries, yearOf, depInYear, deductibleIn, bookValueEnd, assetLabel } from './depreciation.js';
import { num } from './money.js';

// Depreciable assets acquired in Y or earlier, in stored order.
export function ownedAssets(Y) {
  if (isDemo()) return [];
  const y = Number(Y);
  return assetEntries().filter((e) => yearOf(e) <= y);
}

// One row per asset that depreciates in Y or was acquired in Y.
export function depTable(Y) {
  const y = Number(Y);
  return ownedAssets(y)
    .filter((e) => depInYear(e, y) !== 0 || yearOf(e) === y)
    .map((e) => ({
      name: e.memo || e.source,
      month: String(e.date).slice(0, 7),
      cost: num(e.amount),
      method: assetLabel(e),
      dep: depInYear(e, y),
      ratio: e.ratio,
      deductible: deductibleIn(e, y),
      bookValue: bookValueEnd(e, y),
    }));
}

// The balance sheet at 31 December of Y for the totals t of that year. Both sides agree:
// kashi + endBV = kari + openBV + profit.
export function balanceSheet(t, Y) {
  const y = Number(Y);
  const owned = ownedAssets(y);
  let openBV = 0;
  let buyY = 0;
  let endBV = 0;
  let depAll = 0;
  let depDed = 0;
  for (const e of owned) {
    if (yearOf(e) < y) openBV += bookValueEnd(e, y - 1);
    else buyY += num(e.amount);
    endBV += bookValueEnd(e, y);
    depAll += depInYear(e, y);
    depDed += deductibleIn(e, y);
  }
  const kashi = t.income + (depAll - depDed);
  const kari = t.expense - depDed + buyY;
  return {
    hasAssets: owned.length > 0,
    openBV,
    endBV,
    kashi,
    kari,
    profit: t.profit,
    left: kashi + endBV,
    right: kari + openBV + t.profit,
  };
}
