// CSV text as spreadsheets and accounting software read it: a byte-order mark, CR LF between rows
// and none after the last, RFC 4180 quoting.

const BOM = '\uFEFF';

// A text that a spreadsheet would run as a formula or control when it leads the cell. Imported
// memos and payee names end up here, so such a text is kept as text with a leading apostrophe.
const FORMULA_LEAD = /^[=+\-@\t\r]/;

// Quoted when it holds a quote, a comma, a line feed, or a carriage return alone (which splits
// the row in common spreadsheet software just as a line feed does).
const NEEDS_QUOTES = /[",\n\r]/;

export function csvCell(v) {
  if (v == null) return '';
  if (typeof v === 'number') return String(v);
  let s = String(v);
  if (FORMULA_LEAD.test(s)) s = "'" + s;
  return NEEDS_QUOTES.test(s) ? '"' + s.replaceAll('"', '""') + '"' : s;
}

export function toCsv(rows) {
  return BOM + rows.map((r) => r.map(csvCell).join(',')).join('\r\n');
}
