// Calendar helpers for deadlines. Every date is a local date at midnight; weekends move to Monday,
// public holidays are not considered.

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})/;

// A YYYY-MM-DD text as a local date at midnight, or null when the text is not such a date.
export function parseD(ds) {
  const m = DATE_RE.exec(String(ds ?? ''));
  if (!m) return null;
  const d = new Date(+m[1], +m[2] - 1, +m[3]);
  return Number.isNaN(d.getTime()) ? null : d;
}

export function shiftBiz(d) {
  const r = new Date(d.getTime());
  while (r.getDay() === 0 || r.getDay() === 6) r.setDate(r.getDate() + 1);
  return r;
}

export const fmtD = (d) => `${d.getMonth() + 1}月${d.getDate()}日`;
export const fmtDY = (d) => `${d.getFullYear()}年${fmtD(d)}`;

// Same day of the month m months later, or the last day of the target month when it is shorter.
export function addMonths(ds, m) {
  const d = parseD(ds);
  if (!d) return new Date(NaN);
  const first = new Date(d.getFullYear(), d.getMonth() + m, 1);
  const last = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
  return new Date(first.getFullYear(), first.getMonth(), Math.min(d.getDate(), last));
}

// A deadline has passed only from the day after its date; today is a date text.
export const passed = (date, today) => parseD(today) > date;
