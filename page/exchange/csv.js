// CSV text as spreadsheets and accounting software read it: a byte-order mark, CR LF between rows
// and none after the last, RFC 4180 quoting.

export const BOM = '\uFEFF';

// Quoted when it holds a quote, a comma, a line feed, or a carriage return alone (which splits
// the row in common spreadsheet software just as a line feed does). A text that a spreadsheet
// would run as a formula or control when it leads the cell gets a leading apostrophe: imported
// memos and payee names end up here. One pass over the characters, since most cells have neither.
export function csvText(s) {
  const n = s.length;
  if (n === 0) return s;
  const c0 = s.charCodeAt(0);
  const lead = c0 === 61 || c0 === 43 || c0 === 45 || c0 === 64 || c0 === 9 || c0 === 13; // = + - @ TAB CR
  let quote = false;
  let quotes = false;
  for (let i = 0; i < n; i++) {
    const c = s.charCodeAt(i);
    if (c === 34) quotes = true;
    else if (c === 44 || c === 10 || c === 13) quote = true;
  }
  if (lead) s = "'" + s;
  if (quotes) return '"' + doubleQuotes(s) + '"';
  return quote ? '"' + s + '"' : s;
}

// Measured faster than replaceAll on a year of memos with quotes.
function doubleQuotes(s) {
  let out = '';
  let from = 0;
  for (let i = s.indexOf('"'); i !== -1; i = s.indexOf('"', from)) {
    out += s.slice(from, i + 1) + '"';
    from = i + 1;
  }
  return out + s.slice(from);
}

// Numbers in the plain number form (149.1, -7013); null and undefined as empty cells.
export function csvCell(v) {
  if (typeof v === 'string') return csvText(v);
  if (v == null) return '';
  if (typeof v === 'number') return String(v);
  return csvText(String(v));
}

// One row without its line break.
export function csvLine(r) {
  let out = '';
  for (let k = 0; k < r.length; k++) {
    if (k) out += ',';
    out += csvCell(r[k]);
  }
  return out;
}

// One string grown row by row: cheaper than joining the cells and lines of a large year.
export function toCsv(rows) {
  let out = BOM;
  for (let i = 0; i < rows.length; i++) {
    if (i) out += '\r\n';
    out += csvLine(rows[i]);
  }
  return out;
}
