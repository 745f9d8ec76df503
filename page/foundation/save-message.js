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

const AFTER_LIST = escaped('\n ');
const LIST_KEY = '\n "entries": [';

// JSON.stringify([[0, e]], null, 1) writes the entry at the depth of the document's entry list,
// after the same comma and line break; the wrapper's own text around it has a fixed length.
const WRAP_BEFORE = escaped('[\n [\n  0').length;
const WRAP_AFTER = escaped('\n ]\n]').length;

// Down to the leaves even where an object was frozen before: that may have been shallow.
function deepFreeze(v) {
  Object.freeze(v);
  for (const x of Object.values(v)) if (x !== null && typeof x === 'object') deepFreeze(x);
}

// An entry's text at its place in the entry list, after the comma and line break that precede
// it there (the first entry's piece goes without its comma), escaped for the message.
function entryPiece(e) {
  const cacheable = e !== null && typeof e === 'object';
  let p = cacheable ? pieces.get(e) : undefined;
  if (p !== undefined) return p;
  // One stringify at the right depth and one escape: quicker than indenting a text afterwards.
  p = escaped(JSON.stringify([[0, e]], null, 1)).slice(WRAP_BEFORE, -WRAP_AFTER);
  if (cacheable) {
    deepFreeze(e);
    pieces.set(e, p);
  }
  return p;
}

// Caches the texts of `entries` a slice at a time between other tasks, so the first save after
// start-up is as quick as the next ones. Entries added meanwhile are cached by their own save.
export function cacheEntryTexts(entries, slice = 500) {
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
  // Concatenated piece by piece; posting then copies the text flat once. Measured as quick as
  // one join in Chromium and in WebKit's engine, the copy included.
  let s = '{"op":"save","data":"' + escaped(text.slice(0, at)) + entryPiece(entries[0]).slice(1);
  for (let i = 1; i < entries.length; i++) s += entryPiece(entries[i]);
  return s + AFTER_LIST + escaped(text.slice(at)) + '"}';
}
