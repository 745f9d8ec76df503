// The "save" message's text, built from texts cached by entry object. The bytes are exactly
// JSON.stringify({ op: 'save', data: JSON.stringify(doc, null, 1) }), but a save with 30,000
// entries only joins cached texts instead of serialising ~10 MB and then escaping it again.
//
// A text is cached for a run of consecutive entries and is used again wherever the same entries
// follow one another. An entry is frozen (deeply) when first seen: entries are replaced, never
// changed, so the same entries always have the same text, and a stray change throws in these
// strict-mode modules instead of saving a stale one.
//
// Runs are about RUN entries long, so joining a few hundred flat texts costs little more than one
// copy of the message. A run ends with an entry that was marked so when first seen: a change
// rebuilds its own run only, whatever was added or deleted before it.

const RUN = 128;
const seen = new WeakMap(); // entry → whether a run ends with it
const runs = new WeakMap(); // entry → { list, text } of the run it started
let counted = 0;

// A text as it stands inside a JSON string: JSON.stringify's escaping, without the quotes.
// Pieces of JSON text are ASCII at their ends, so escaping them one by one equals escaping them joined.
const escaped = (text) => JSON.stringify(text).slice(1, -1);

const AFTER_LIST = escaped('\n ');
const LIST_KEY = '\n "entries": [';

// JSON.stringify([[0, ...list]], null, 1) writes the entries at the depth of the document's
// entry list, each after the same comma and line break; the wrapper's own text around them has
// a fixed length.
const WRAP_BEFORE = escaped('[\n [\n  0').length;
const WRAP_AFTER = escaped('\n ]\n]').length;

const isObject = (v) => v !== null && typeof v === 'object';

// Down to the leaves even where an object was frozen before: that may have been shallow.
function deepFreeze(v) {
  Object.freeze(v);
  for (const x of Object.values(v)) if (isObject(x)) deepFreeze(x);
}

// Whether a run ends with entry `e`; freezes an entry seen for the first time. A value that is
// not an object (no entry of the page's) always ends its run.
function endsRun(e) {
  if (!isObject(e)) return true;
  let end = seen.get(e);
  if (end === undefined) {
    deepFreeze(e);
    end = ++counted % RUN === 0;
    seen.set(e, end);
  }
  return end;
}

// The run that starts at entries[i]: { list, text }, its text escaped for the message, with the
// comma and line break before each entry (the list's first entry goes without its comma).
function runAt(entries, i) {
  const first = entries[i];
  const kept = isObject(first) ? runs.get(first) : undefined;
  if (kept && sameRun(kept.list, entries, i)) return kept;
  let j = i;
  while (j < entries.length - 1 && !endsRun(entries[j])) j++;
  endsRun(entries[j]);
  const list = entries.slice(i, j + 1);
  const run = { list, text: escaped(JSON.stringify([[0, ...list]], null, 1)).slice(WRAP_BEFORE, -WRAP_AFTER) };
  if (isObject(first)) runs.set(first, run);
  return run;
}

// Whether a run cached before may stand at entries[i] now: the same entries (which is all the
// text needs), ending where its last entry says or where the list ends (which keeps runs long
// when entries are added at the end).
function sameRun(list, entries, i) {
  const n = list.length;
  if (i + n > entries.length) return false;
  for (let k = 0; k < n; k++) if (entries[i + k] !== list[k]) return false;
  return endsRun(list[n - 1]) || i + n === entries.length;
}

// Caches the texts of `entries` a few runs at a time between other tasks, so the first save
// after start-up is as quick as the next ones.
export function cacheEntryTexts(entries, slice = 500) {
  let i = 0;
  const step = () => {
    const end = Math.min(entries.length, i + slice);
    while (i < end) i += runAt(entries, i).list.length;
    if (i < entries.length) setTimeout(step, 0);
  };
  setTimeout(step, 0);
}

// The message that saves `doc`, an object with an `entries` list.
export function saveMessage(doc) {
  const entries = doc.entries;
  if (!Array.isArray(entries) || !entries.length) return JSON.stringify({ op: 'save', data: JSON.stringify(doc, null, 1) });
  const text = JSON.stringify({ ...doc, entries: [] }, null, 1);
  // Raw line breaks stand only between members, and one space only before those at depth 1: this
  // is where the list starts.
  const at = text.indexOf(LIST_KEY) + LIST_KEY.length;
  let run = runAt(entries, 0);
  let s = '{"op":"save","data":"' + escaped(text.slice(0, at)) + run.text.slice(1);
  for (let i = run.list.length; i < entries.length; i += run.list.length) {
    run = runAt(entries, i);
    s += run.text;
  }
  return s + AFTER_LIST + escaped(text.slice(at)) + '"}';
}
