// CSV text as spreadsheets and accounting software read it: a byte-order mark, CR LF between rows
// and none after the last, RFC 4180 quoting.

const BOM = '\uFEFF';

// A text that a spreadsheet would run as a formula or control when it leads the cell. Imported
// memos and payee names end up here, so such a text is kept as text with a leading apostrophe.
const FORMULA_LEAD = /^[=+\-@\t\r]/;

// Quoted when it holds a quote, a comma, a line feed, or a carriage return alone (which splits
// the row in common spreadsheet software just as a line feed does).
const NEEDS_QUOTES = /[",\n\r]/;

// Either of the two: most cells have neither and are written after this one test.
const SPECIAL = /[",\n\r]|^[=+\-@\t]/;

function guarded(s) {
  if (FORMULA_LEAD.test(s)) s = "'" + s;
  return NEEDS_QUOTES.test(s) ? '"' + s.replaceAll('"', '""') + '"' : s;
}

// Numbers in the plain number form (149.1, -7013); null and undefined as empty cells.
export function csvCell(v) {
  if (v == null) return '';
  if (typeof v === 'number') return String(v);
  const s = typeof v === 'string' ? v : String(v);
  return SPECIAL.test(s) ? guarded(s) : s;
}

// One string grown cell by cell: cheaper than joining the cells and lines of a large year.
export function toCsv(rows) {
  let out = BOM;
  for (let i = 0; i < rows.length; i++) {
    const r = rows[i];
    if (i) out += '\r\n';
    for (let k = 0; k < r.length; k++) {
      if (k) out += ',';
      out += csvCell(r[k]);
    }
  }
  return out;
}
