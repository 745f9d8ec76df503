// The totals record of a list of entries for the selected year, the entries of one year,
// and the grouping of entries into the user's businesses.
import { S } from '../foundation/state.js';
import { deductibleIn } from './depreciation.js';
import { DEP_ACCT, expAcct } from './vocab.js';
import { num, roundYen } from './money.js';
import { perEntries, perList, keepSame, followChange } from './per-entries.js';

export const ALL_BIZ = '*';
export const NO_BIZ = '';
export const NO_BIZ_LABEL = '未分類';

// One pass over the stored entries: those with a date text by its four leading characters, each
// list in stored order, and the dates that are no text.
function indexEntries(entries, before) {
  const byYear = new Map();
  const odd = [];
  for (const e of entries) {
    if (!e) continue;
    if (typeof e.date !== 'string') {
      odd.push(e.date);
      continue;
    }
    const key = e.date.slice(0, 4);
    const list = byYear.get(key);
    if (list) list.push(e);
    else byYear.set(key, [e]);
  }
  for (const [key, list] of byYear) byYear.set(key, keepSame(before?.byYear.get(key), list));
  return { byYear, odd };
}

const yearKey = (e) => (e && typeof e.date === 'string' ? e.date.slice(0, 4) : null);

// The index after a change of a few entries, from the one before: only the years those entries
// have are followed. null when an entry without a date text comes or goes, or when a year's
// first entry changes, as the years stand in the order of their first entries.
function followIndex(before, change) {
  const keys = new Set();
  for (const e of [...change.removed, ...change.added]) {
    const key = yearKey(e);
    if (key === null || !before.byYear.has(key)) return null;
    keys.add(key);
  }
  const byYear = new Map(before.byYear);
  for (const key of keys) {
    const old = byYear.get(key);
    const list = followChange(old, change, (e) => yearKey(e) === key);
    if (list[0] !== old[0] || change.removed.includes(old[0])) return null;
    byYear.set(key, list);
  }
  return { byYear, odd: before.odd };
}

const index = perEntries((entries, before, change) => (change && followIndex(before, change)) || indexEntries(entries, before));

const NONE = Object.freeze([]);

// Stored entries whose date begins with the year's four digits, in stored order (read-only).
export function yearEntries(y) {
  return index().byYear.get(String(y)) || NONE;
}

// The four leading characters of every stored entry's date read as text, each once.
export function datePrefixes() {
  const { byYear, odd } = index();
  return [...new Set([...byYear.keys(), ...odd.map((d) => String(d).slice(0, 4))])];
}

function add(map, key, v) {
  map.set(key, (map.get(key) || 0) + v);
}

// Totals for a tax year, the page state's selected one unless given. carry: assets of earlier years
// still depreciating.
export function totals(list, carry, year = S.year) {
  const Y = Number(year);
  let income = 0;
  let expense = 0;
  let wh = 0;
  let carryDep = 0;
  const bySrc = new Map();
  const byAcct = new Map();
  for (const e of list || []) {
    if (e.kind === 'income') {
      const amt = num(e.amount);
      const w = num(e.withholding);
      income += amt;
      wh += w;
      let b = bySrc.get(e.source);
      if (!b) bySrc.set(e.source, (b = { amt: 0, wh: 0 }));
      b.amt += amt;
      b.wh += w;
    } else {
      const d = deductibleIn(e, Y);
      expense += d;
      if (d !== 0) add(byAcct, expAcct(e), d);
    }
  }
  for (const e of carry || []) {
    const d = deductibleIn(e, Y);
    expense += d;
    carryDep += d;
    if (d !== 0) add(byAcct, DEP_ACCT, d);
  }
  income = roundYen(income);
  wh = roundYen(wh);
  // fromEntries defines own properties, so a source named "__proto__" stays an ordinary key.
  return {
    income,
    expense,
    profit: income - expense,
    wh,
    bySrc: Object.fromEntries(bySrc),
    byAcct: Object.fromEntries(byAcct),
    carryDep,
  };
}

// The settings' business names; a missing or broken list is replaced by an empty one.
export function bizList() {
  if (!Array.isArray(S.settings.bizList)) S.settings.bizList = [];
  return S.settings.bizList;
}

export function bizOf(e) {
  return e && typeof e.biz === 'string' ? e.biz : NO_BIZ;
}

export function inBiz(e, v) {
  return v === undefined || v === null || v === ALL_BIZ || bizOf(e) === v;
}

// Filter values of the business breakdown of a list: the business list in order, then other
// businesses the entries carry in order of first appearance, each once, then NO_BIZ when some
// entry has no business. Empty when there is no business name at all.
export function bizNames(list) {
  const names = new Set();
  for (const n of bizList()) if (typeof n === 'string' && n !== NO_BIZ) names.add(n);
  const found = entryBiz(list || []);
  for (const n of found.names) names.add(n);
  if (names.size === 0) return [];
  const out = [...names];
  if (found.unassigned) out.push(NO_BIZ);
  return out;
}

// The businesses a list's entries carry, in order of first appearance, and whether some carry
// none: once per stored year's list, not at every keystroke of the ledger's search.
const entryBiz = perList((list) => {
  const names = new Set();
  let unassigned = false;
  for (const e of list) {
    const b = bizOf(e);
    if (b === NO_BIZ) unassigned = true;
    else names.add(b);
  }
  return { names: [...names], unassigned };
});

export function bizLabel(v) {
  return v === NO_BIZ ? NO_BIZ_LABEL : v;
}
