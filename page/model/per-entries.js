// Values derived from the stored entries, computed once per entry list rather than at every
// render of ten years of entries. Every change replaces S.entries (a save, a delete, an import, a
// restore, a load) and never changes the list or its entries in place, so the list's identity
// says when a value is out of date.
import { S } from '../foundation/state.js';

// build(entries, before) runs again only when S.entries is another list than at its last run;
// `before` is what it gave then (undefined at first), for the parts a change left as they were.
// What it returns is shared by every caller: freeze lists, or treat them as read-only.
export function perEntries(build) {
  let of = null;
  let value;
  return () => {
    if (of !== S.entries) {
      value = build(S.entries || [], value);
      of = S.entries;
    }
    return value;
  };
}

// The earlier list when `list` holds the same items in the same order, else `list` frozen: what
// was found from a year's entries (kept by perList) outlives a change to another year.
export function keepSame(before, list) {
  if (before && before.length === list.length && before.every((x, i) => x === list[i])) return before;
  return Object.freeze(list);
}

// fn(list) computed once per read-only (frozen) list, such as a stored year's entries; for any
// other list at every call, as it may change.
export function perList(fn) {
  const memo = new WeakMap();
  return (list) => {
    if (!Object.isFrozen(list)) return fn(list);
    if (!memo.has(list)) memo.set(list, fn(list));
    return memo.get(list);
  };
}
