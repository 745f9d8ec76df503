// Formatting helpers shared by every screen: amounts, escaping, today's date, element lookup.

// One formatter, made once: toLocaleString makes a new one at every call.
const GROUP = new Intl.NumberFormat('ja-JP', { maximumFractionDigits: 0 });

// A whole number with thousands separators: 3000 gives 3,000.
export const grouped = (n) => GROUP.format(n);

// Whole yen, halves upwards (−2.5 gives −2), with a real minus sign U+2212.
export function yen(n) {
  const r = Math.round(Number(n));
  return (r < 0 ? '−' : '') + GROUP.format(Math.abs(r)) + '円';
}

// Units of 10,000 yen with at most one decimal: 345,000 gives 34.5万円.
export function man(n) {
  const v = Math.round(Number(n) / 1000) / 10;
  return (Number.isInteger(v) ? String(v) : v.toFixed(1)) + '万円';
}

const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Safe for both text and attribute values of markup built as text.
export function esc(v) {
  return v == null ? '' : String(v).replace(/[&<>"']/g, (c) => ESC[c]);
}

const pad2 = (n) => String(n).padStart(2, '0');

// The local calendar date, not the UTC one.
export function todayStr() {
  const d = new Date();
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export function $(id) {
  return document.getElementById(id);
}
