// Fixed assets: write-off methods, straight-line and three-year schedules, deductible shares,
// book values and the assets of earlier years that still depreciate in a given year.
// Figures depend on the entry alone; the lists of assets are kept per entry list.
import { yc } from '../foundation/store.js';
import { num, roundYen } from './money.js';
import { entriesWhere, readOnly } from './per-entries.js';

// Straight-line rates by useful life (assets acquired from April 2007 on).
export const DEP_RATE = {
  2: 0.5, 3: 0.334, 4: 0.25, 5: 0.2, 6: 0.167, 7: 0.143, 8: 0.125, 9: 0.112, 10: 0.1,
  11: 0.091, 12: 0.084, 13: 0.077, 14: 0.072, 15: 0.067, 16: 0.063, 17: 0.059, 18: 0.056,
  19: 0.053, 20: 0.05,
};

export const ASSET_MIN = 100000; // below this no write-off method is offered
export const IKKATSU_MAX = 200000; // three-year write-off only below this
const LIFE_MIN = 2;
const LIFE_MAX = 50;
const LIFE_DEFAULT = 4;
const MAX_YEARS = 60; // ends the schedules of tiny costs whose annual amount is a few yen

const METHOD_LABEL = {
  ikkatsu: '一括償却資産（3年で均等）',
  shougaku: '少額減価償却資産の特例',
};

// Life beyond the table: 1/n rounded up to three decimals, the rule the table itself follows.
export function depRate(n) {
  return Object.hasOwn(DEP_RATE, n) ? DEP_RATE[n] : Math.ceil(1000 / n) / 1000;
}

export function isAsset(e) {
  return !!e && e.kind === 'expense' && !!e.asset &&
    (e.asset.method === 'teigaku' || e.asset.method === 'ikkatsu');
}

// The four leading digits of the date; NaN for an entry without them, so it matches no year.
// Read digit by digit: every total and export asks this of every entry.
export function yearOf(e) {
  const d = e && typeof e.date === 'string' ? e.date : '';
  let y = 0;
  for (let i = 0; i < 4; i++) {
    const c = d.charCodeAt(i) - 48;
    if (!(c >= 0 && c <= 9)) return NaN;
    y = y * 10 + c;
  }
  return y;
}

// Useful life held to 2..50; missing, zero or unreadable counts as 4.
export function assetLife(e) {
  const n = Math.round(Number(e && e.asset ? e.asset.life : undefined));
  if (!Number.isFinite(n) || n === 0) return LIFE_DEFAULT;
  return Math.min(LIFE_MAX, Math.max(LIFE_MIN, n));
}

// Month of acquisition, 1..12; a missing or unreadable month counts as January.
function monthOf(e) {
  const m = Number(String(e.date).slice(5, 7));
  if (!Number.isInteger(m) || m < 1) return 1;
  return Math.min(12, m);
}

// Walks the write-off of an asset year by year up to and including `last`, calling
// visit(year, amount) for every year with an amount. Figures depend only on the entry.
function walk(e, last, visit) {
  if (!isAsset(e)) return;
  const cost = Math.max(0, num(e.amount));
  const y0 = yearOf(e);
  if (!Number.isFinite(y0) || cost <= 0) return;
  if (e.asset.method === 'ikkatsu') {
    const a = Math.floor(cost / 3);
    const parts = [a, a, cost - 2 * a];
    for (let i = 0; i < 3 && y0 + i <= last; i++) if (parts[i] > 0) visit(y0 + i, parts[i]);
    return;
  }
  const annual = Math.floor(cost * depRate(assetLife(e)));
  const m0 = monthOf(e);
  let bv = cost;
  // A residual book value of 1 yen stays on the books.
  for (let y = y0; bv > 1 && y < y0 + MAX_YEARS && y <= last; y++) {
    let amt = y === y0 ? Math.floor((annual * (13 - m0)) / 12) : annual;
    amt = Math.min(amt, bv - 1);
    if (amt <= 0) break;
    visit(y, amt);
    bv -= amt;
  }
}

// Year -> amount written off that year, before the business-use share. Years without
// write-off have no key.
export function depSchedule(e) {
  const out = {};
  walk(e, Infinity, (y, v) => { out[y] = v; });
  return out;
}

// Walks only up to Y: the same figures as the schedule, without building it.
export function depInYear(e, Y) {
  const y = Number(Y);
  let amt = 0;
  walk(e, y, (yr, v) => { if (yr === y) amt = v; });
  return amt;
}

export function bookValueEnd(e, Y) {
  let spent = 0;
  walk(e, Number(Y), (yr, v) => { spent += v; });
  return Math.max(0, num(e.amount) - spent);
}

// Business-use share in percent; an absent share counts as 100.
function ratioOf(e) {
  return typeof e.ratio === 'number' && Number.isFinite(e.ratio) ? Math.min(100, Math.max(0, e.ratio)) : 100;
}

// What an entry adds to the deductible expenses of year Y, in whole yen.
export function deductibleIn(e, Y) {
  if (!e || e.kind !== 'expense') return 0;
  const y = Number(Y);
  if (isAsset(e)) return roundYen((depInYear(e, y) * ratioOf(e)) / 100);
  if (yearOf(e) !== y) return 0;
  return roundYen((num(e.amount) * ratioOf(e)) / 100);
}

export function deductible(e) {
  return deductibleIn(e, yearOf(e));
}

export function assetLabel(e) {
  const m = e && e.asset ? e.asset.method : undefined;
  if (m === 'teigaku') return `減価償却（定額法・${assetLife(e)}年）`;
  return Object.hasOwn(METHOD_LABEL, m) ? METHOD_LABEL[m] : '';
}

// The stored entries that depreciate, in stored order (read-only): the same list until an asset
// is added, changed or removed.
export const assetEntries = entriesWhere(isAsset);

// Per list of assets: year -> its carried assets.
const carried = new WeakMap();

// Stored entries only (never the sample entries): assets of earlier years still depreciating in Y,
// in stored order (read-only).
export function carryAssets(Y) {
  const y = Number(Y);
  const assets = assetEntries();
  let memo = carried.get(assets);
  if (!memo) carried.set(assets, (memo = new Map()));
  let list = memo.get(y);
  if (!list) {
    list = readOnly(assets.filter((e) => yearOf(e) < y && depInYear(e, y) !== 0));
    memo.set(y, list);
  }
  return list;
}

// 少額減価償却資産の特例 (租税特別措置法28条の2), by the date the asset was acquired: the cost it must
// stay below; 40万円未満 and the end of 2029-03-31 are the 令和8年度改正's. A date past the last row
// keeps its limit: the measure has been extended each time it ran out, and a lapse is a data change.
export const SMALL_ASSET = [
  { from: '2006-04-01', to: '2026-03-31', limit: 300000 },
  { from: '2026-04-01', to: '2029-03-31', limit: 400000 },
];

export function smallLimit(date) {
  const d = String(date ?? '').slice(0, 10);
  return (SMALL_ASSET.find((r) => r.from <= d && d <= r.to) ?? (d < SMALL_ASSET[0].from ? SMALL_ASSET[0] : SMALL_ASSET.at(-1))).limit;
}

// Mode "blue" with the approval application filed, for the year of the entry's date.
function validBlueYear(y) {
  const c = yc(y);
  return c.mode === 'blue' && !!c.applied;
}

// Write-off methods offered for an expense, as [method, label] pairs in offer order.
export function assetOptions(e) {
  const out = [];
  if (!e || e.kind !== 'expense') return out;
  const amount = num(e.amount);
  if (amount < ASSET_MIN) return out;
  const limit = smallLimit(e.date);
  if (validBlueYear(yearOf(e)) && amount < limit) {
    out.push(['shougaku', `その年に全額を経費にする（少額減価償却資産の特例・青色のみ／${limit / 10000}万円未満）`]);
  }
  if (amount < IKKATSU_MAX) out.push(['ikkatsu', '3年で均等に経費にする（一括償却資産・20万円未満）']);
  out.push(['teigaku', '耐用年数で分けて経費にする（減価償却・定額法）']);
  return out;
}
