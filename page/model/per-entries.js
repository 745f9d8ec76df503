// Values derived from the stored entries, computed once per entry list rather than at every
// render of ten years of entries. Every change replaces S.entries (a save, a delete, an import, a
// restore, a load) and never changes the list or its entries in place, so the list's identity
// says when a value is out of date.
import { S } from '../foundation/state.js';
import { notedChange } from '../foundation/entry-change.js';

// A change beyond this share of the list is found again from scratch: following it costs as much.
const FOLLOW_MAX = 0.5;

// How `next` differs from `prev`: the run prev[at, end) replaced by `added` (either may be
// empty), found from the items both lists begin and end with. null when the run is too long to
// follow item by item.
export function changeOf(prev, next) {
  const n = Math.min(prev.length, next.length);
  let at = 0;
  while (at < n && prev[at] === next[at]) at++;
  let same = 0;
  while (same < n - at && prev[prev.length - 1 - same] === next[next.length - 1 - same]) same++;
  const end = prev.length - same;
  const added = next.slice(at, next.length - same);
  if (end - at + added.length > FOLLOW_MAX * Math.max(next.length, 1)) return null;
  return { prev, at, end, removed: prev.slice(at, end), added };
}

// The change from one list to the next: as the change noted it, or found once for every memo that
// saw the same two lists.
let lastChange = { prev: null, next: null, change: null };
function changeBetween(prev, next) {
  const change = notedChange(prev, next);
  if (change) return change;
  if (lastChange.prev !== prev || lastChange.next !== next) lastChange = { prev, next, change: changeOf(prev, next) };
  return lastChange.change;
}

// build(entries, before, change) runs again only when S.entries is another list than at its last
// run; `before` is what it gave then (undefined at first), for the parts a change left as they
// were, and `change` how the list differs from that run's (changeOf; null at first or when the
// lists have little in common). What it returns is shared by every caller: its lists are
// read-only (readOnly).
export function perEntries(build) {
  let of = null;
  let seen = false;
  let value;
  return () => {
    if (!seen || of !== S.entries) {
      const entries = S.entries || [];
      value = build(entries, value, seen ? changeBetween(of || [], entries) : null);
      of = S.entries;
      seen = true;
    }
    return value;
  };
}

// Where the old list's items that `keep` takes and that stand before the change sit in `sub`:
// counted from the nearer end of the list.
function countBefore(sub, change, keep, out) {
  const { prev, at, end } = change;
  let n = 0;
  if (at <= prev.length - end) {
    for (let i = 0; i < at; i++) if (keep(prev[i])) n++;
    return n;
  }
  for (let i = end; i < prev.length; i++) if (keep(prev[i])) n++;
  return sub.length - n - out;
}

// The items of the new list that `keep` takes, in order, from `sub` (those of the list before the
// change) and the change, without reading the whole list; `sub` itself when the change
// touched none of them. keep must give the same answer for an item every time.
export function followChange(sub, change, keep) {
  const out = change.removed.filter(keep);
  const inn = change.added.filter(keep);
  if (!out.length && !inn.length) return sub;
  const from = countBefore(sub, change, keep, out.length);
  const list = readOnly(sub.slice(0, from).concat(inn, sub.slice(from + out.length)));
  steps.set(list, { sub, from, out, inn });
  return list;
}

// The stored entries that `keep` takes, in stored order (read-only): found once per entry list,
// and after a change of a few entries from the list before it.
export function entriesWhere(keep) {
  return perEntries((entries, before, change) =>
    change ? followChange(before, change, keep) : keepSame(before, entries.filter(keep)),
  );
}

// For a list followChange made: the list it came from, where the change sits in it (from), the
// items it lost there (out) and those it gained in their place (inn).
const steps = new WeakMap();
export const stepOf = (list) => steps.get(list);

// Lists handed out to be read only, never changed: a stored year's entries and the like. They are
// marked, not frozen: in WebKit freezing a list of thousands costs milliseconds, and so does
// asking whether it is frozen, and reading a frozen list is slower.
const readOnlyLists = new WeakSet();
export function readOnly(list) {
  readOnlyLists.add(list);
  return list;
}

// The earlier list when `list` holds the same items in the same order, else `list` read-only:
// what was found from a year's entries (kept by perList) outlives a change to another year.
export function keepSame(before, list) {
  if (before && before.length === list.length && before.every((x, i) => x === list[i])) return before;
  return readOnly(list);
}

// fn(list) computed once per read-only list (readOnly), such as a stored year's entries; for any
// other list at every call, as it may change. follow(value, step), when given, finds the value of
// a list followChange made from the value of the list it came from (step: stepOf), or gives null
// to have it found anew.
export function perList(fn, follow) {
  const memo = new WeakMap();
  return (list) => {
    if (!readOnlyLists.has(list)) return fn(list);
    if (!memo.has(list)) {
      const step = follow && stepOf(list);
      const from = step && memo.get(step.sub);
      memo.set(list, (from !== undefined && follow(from, step)) || fn(list));
    }
    return memo.get(list);
  };
}
