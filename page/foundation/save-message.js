// The "save" message's text, built from each entry's text cached by entry object. The bytes are
// exactly JSON.stringify({ op: 'save', data: JSON.stringify(doc, null, 1) }), but a save with
// 30,000 entries only joins pieces instead of serialising ~10 MB and then escaping it again.
//
// An entry is frozen (deeply) when its text is cached: entries are replaced, never changed, so a
// stray change throws in these strict-mode modules instead of saving a stale text.

const pieces = new WeakMap();

// A text as it stands inside a JSON string: JSON.stringify's escaping, without the quotes.
// Pieces of JSON text are ASCII at their ends, so escaping them one by one equals escaping them joined.
const escaped = (text) => JSON.stringify(text).slice(1, -1);

// Where JSON.stringify(doc, null, 1) starts a line inside the entry list and after it.
const IN_LIST = '\n  ';
const AFTER_LIST = escaped('\n ');
const LIST_KEY = '\n "entries": [';

// Down to the leaves even where an object was frozen before: that may have been shallow.
function deepFreeze(v) {
  if (v === null || typeof v !== 'object') return;
  Object.freeze(v);
  for (const k of Object.keys(v)) deepFreeze(v[k]);
}

// An entry's text at its place in the entry list, after the comma and line break that precede
// it there (the first entry's piece goes without its comma), escaped for the message.
function entryPiece(e) {
  const cacheable = e !== null && typeof e === 'object';
  let p = cacheable ? pieces.get(e) : undefined;
  if (p !== undefined) return p;
  // What a list holds for undefined, a function or a symbol.
  const text = JSON.stringify(e, null, 1) ?? 'null';
  p = escaped(',' + IN_LIST + text.replaceAll('\n', IN_LIST));
  if (cacheable) {
    deepFreeze(e);
    pieces.set(e, p);
  }
  return p;
}

// Caches the texts of `entries` a slice at a time between other tasks, so the first save after
// start-up is as quick as the next ones. Entries added meanwhile are cached by their own save.
export function cacheEntryTexts(entries, slice = 1000) {
  let i = 0;
  const step = () => {
    const end = Math.min(entries.length, i + slice);
    for (; i < end; i++) entryPiece(entries[i]);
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
  // Concatenated one piece at a time: measured quicker than a join in Chromium and as quick in
  // WebKit, the flat copy included that posting the text makes.
  let s = '{"op":"save","data":"' + escaped(text.slice(0, at)) + entryPiece(entries[0]).slice(1);
  for (let i = 1; i < entries.length; i++) s += entryPiece(entries[i]);
  return s + AFTER_LIST + escaped(text.slice(at)) + '"}';
}
