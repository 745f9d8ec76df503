// The "save" message's text, built from texts cached by entry object. The host puts the document
// text together from the message's parts, byte for byte JSON.stringify(doc, null, 1); a part the
// host already holds from the last message goes as its number, so a change to one entry among
// 30,000 carries a few kilobytes across the bridge instead of ~10 MB.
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

// Caches the texts of `entries` a few runs at a time between other tasks, then calls `done`.
export function cacheEntryTexts(entries, slice = 500, done = () => {}) {
  let i = 0;
  const step = () => {
    const end = Math.min(entries.length, i + slice);
    while (i < end) i += runAt(entries, i).list.length;
    if (i < entries.length) setTimeout(step, 0);
    else done();
  };
  setTimeout(step, 0);
}

// The parts of the last message the host received (as far as the page knows): the first run,
// and every other run by its part number; the head (with savedAt) is new at every save.
let held = null; // { id, first, runs: Map(run → number), tail, tailAt }
let lastId = 0;
let wholeSince = 0; // the last message that named no earlier part

// The message that saves `doc`, an object with an `entries` list, in parts: the texts of the
// parts the host does not hold yet, and the numbers of those it holds from the last message sent.
// The document text the host puts together is exactly JSON.stringify(doc, null, 1). `sent()` says
// that the message went out, so the next one may build on it. `op` 'hold' only hands the host the
// parts to build on, without writing anything.
export function saveMessage(doc, op = 'save') {
  const id = ++lastId;
  const parts = [];
  const next = { id, first: null, runs: new Map(), tail: null, tailAt: -1 };
  const entries = doc.entries;
  if (!Array.isArray(entries) || !entries.length) {
    parts.push('"' + escaped(JSON.stringify(doc, null, 1)) + '"');
  } else {
    const text = JSON.stringify({ ...doc, entries: [] }, null, 1);
    // Raw line breaks stand only between members, and one space only before those at depth 1:
    // this is where the list starts.
    const at = text.indexOf(LIST_KEY) + LIST_KEY.length;
    parts.push('"' + escaped(text.slice(0, at)) + '"');
    let run = runAt(entries, 0);
    next.first = run;
    parts.push(held && held.first === run ? 1 : '"' + run.text.slice(1) + '"');
    for (let i = run.list.length; i < entries.length; i += run.list.length) {
      run = runAt(entries, i);
      const kept = held && held.runs.get(run);
      next.runs.set(run, parts.length);
      parts.push(kept ?? '"' + run.text + '"');
    }
    next.tail = AFTER_LIST + escaped(text.slice(at));
    next.tailAt = parts.length;
    parts.push(held && held.tail === next.tail ? held.tailAt : '"' + next.tail + '"');
  }
  const whole = parts.every((p) => typeof p === 'string');
  const base = whole ? '' : `,"base":"${held.id}"`;
  return {
    text: `{"op":"${op}","id":"${id}"${base},"parts":[${parts.join(',')}]}`,
    sent() {
      held = next;
      if (whole) wholeSince = id;
    },
  };
}

// The host could not put message `id` together (it no longer held what the message named): the
// next message carries every part. False when a message of texts alone went after it, which
// already carried everything.
export function partsLost(id) {
  if (!(Number(id) > wholeSince)) return false;
  held = null;
  return true;
}
