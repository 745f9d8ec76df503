// Searching entries by transaction date, yen amount and counterparty, as the rules for keeping
// electronic transaction data ask: date and amount as inclusive ranges, any of them combined.

// Full-width letters, digits and signs read as their half-width forms (and half-width kana as
// full-width ones), letters without case: "ＡＷＳ" finds "aws".
export function foldText(s) {
  return String(s ?? '').normalize('NFKC').toLowerCase();
}

const DATE_RE = /^\d{4}-\d{2}-\d{2}$/;

// A typed amount in yen: full-width digits and thousands separators allowed; anything else none.
export function readYen(v) {
  const t = foldText(v).replace(/[,\s円]/g, '');
  if (!/^\d+$/.test(t)) return null;
  return Number(t);
}

// The search from the fields as typed; fields that are empty or unreadable do not narrow.
export function readSearch({ from = '', to = '', min = '', max = '', party = '' } = {}) {
  return {
    from: DATE_RE.test(from) ? from : '',
    to: DATE_RE.test(to) ? to : '',
    min: readYen(min),
    max: readYen(max),
    party: foldText(party).trim(),
  };
}

export function searchActive(q) {
  return !!(q && (q.from || q.to || q.min != null || q.max != null || q.party));
}

// Whether the entry matches every narrowing part of the search (from readSearch).
export function passSearch(e, q) {
  if (!q) return true;
  if (q.from && e.date < q.from) return false;
  if (q.to && e.date > q.to) return false;
  if (q.min != null && e.amount < q.min) return false;
  if (q.max != null && e.amount > q.max) return false;
  return !q.party || foldedParty(e.source).includes(q.party);
}

// A few counterparties recur across thousands of entries: each name is folded once, not for every
// entry at every keystroke. Held to a bound, as names can be anything.
const folded = new Map();
const FOLDED_MAX = 10000;

function foldedParty(s) {
  let f = folded.get(s);
  if (f === undefined) {
    if (folded.size >= FOLDED_MAX) folded.clear();
    f = foldText(s);
    folded.set(s, f);
  }
  return f;
}
