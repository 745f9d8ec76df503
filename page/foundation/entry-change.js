// How the entry list last changed, noted by the change itself, and the entries by id kept from
// it: what is derived from ten years of entries follows a change of one entry without reading
// all of them (a pass over 30,000 entries costs several milliseconds in WebKit).

let noted = null;

// `next` is `prev` with the run prev[at, end) replaced by `added`.
export function noteChange(prev, next, at, end, added) {
  noted = { prev, at, end, removed: prev.slice(at, end), added, next };
}

// The noted change when it leads from `prev` to `next`, else null.
export function notedChange(prev, next) {
  return noted && noted.prev === prev && noted.next === next ? noted : null;
}

// An id that more than one entry has: those are looked for in the list itself.
const SEVERAL = Symbol('several entries');
let ids = new Map();
let idsOf = null;

function addId(e) {
  if (e && typeof e.id === 'string') ids.set(e.id, ids.has(e.id) ? SEVERAL : e);
}

// Entries by id for `list`, followed from the last list's through the noted change.
function idsFor(list) {
  if (idsOf === list) return ids;
  const change = idsOf && notedChange(idsOf, list);
  if (change) {
    for (const e of change.removed) if (e && ids.get(e.id) === e) ids.delete(e.id);
    for (const e of change.added) addId(e);
  } else {
    ids = new Map();
    for (const e of list) addId(e);
  }
  idsOf = list;
  return ids;
}

// The first entry of `list` with the id, as list.find would give it.
export function entryById(list, id) {
  const e = typeof id === 'string' ? idsFor(list).get(id) : SEVERAL;
  return e === SEVERAL ? list.find((x) => x.id === id) : e;
}

// The entry when it is the only one of `list` with the id, else undefined.
export function onlyEntryWithId(list, id) {
  const e = typeof id === 'string' ? idsFor(list).get(id) : undefined;
  return e === SEVERAL ? undefined : e;
}
