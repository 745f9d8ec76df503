// Lookup in the tax's dated tables: each row holds the first and last day it applies (YYYY-MM-DD).

// The last day of a tax year: the estimate and the planner pick a year's rows by it.
export const yearEnd = (y) => `${String(Number(y)).padStart(4, '0')}-12-31`;

// The row in force on a date. A date before the first row takes the first row and one after the
// last row the last one, so a year outside the tables reads the nearest law rather than nothing.
export function rowOn(table, date) {
  const d = String(date ?? '').slice(0, 10);
  const hit = table.find((r) => r.from <= d && d <= r.to);
  if (hit) return hit;
  return d < table[0].from ? table[0] : table[table.length - 1];
}

// The first row whose days meet those of a calendar year (an individual's taxable period).
export function rowMeetingYear(table, y) {
  const from = `${String(Number(y)).padStart(4, '0')}-01-01`;
  const to = yearEnd(y);
  return table.find((r) => r.from <= to && from <= r.to) ?? null;
}
