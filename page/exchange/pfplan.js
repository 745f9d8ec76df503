// From a report's records to the entries the import adds: which rows were taken in before, the
// lines of the preview (one per row, or one per platform, month, product and currency), their yen
// amounts at the month's rate, and the entries. Pure functions; the preview is in pfimport.js.
//
// An imported entry carries `pf` (the platform) and `pfKey`, kept on edit like the household
// import's mfId:
//   r<hash><role>                       one report row (the "1件ずつ" mode)
//   m<YYYYMM>.<group>.<from>.<to><role> a month's rows of one product and currency, sold from
//                                       <from> to <to> (Japan time, YYYYMMDDhhmmss)
// <hash> is a 53-bit hash of the row's key; <group> one of product and currency; <role> "i" for
// the income (or the refunds it nets to) and "f" for the fees. A row is taken when its own key is
// stored, or when a month entry of its group covers its moment: a later report that overlaps an
// earlier one adds only the rows outside what the earlier one covered.
import { CUR } from '../foundation/currencies.js';
import { LAYOUTS } from './pflayouts.js';

// cyrb53: a 53-bit string hash, as 14 hex digits; collisions among a few million keys are
// vanishingly rare, which a 32-bit hash could not promise for a year of Steam rows.
export function h53(str) {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < str.length; i++) {
    const c = str.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return ((h2 >>> 0) & 0x1fffff).toString(16).padStart(6, '0') + (h1 >>> 0).toString(16).padStart(8, '0');
}

// One hash per product and currency, not one per row.
const groups = new Map();
function groupOf(r) {
  const k = r.product + '\u0000' + r.cur;
  let g = groups.get(k);
  if (g === undefined) {
    if (groups.size > 10000) groups.clear();
    g = h53(k);
    groups.set(k, g);
  }
  return g;
}
const MONTH_KEY = /^m(\d{6})\.([0-9a-f]{14})\.(\d{14})\.(\d{14})[if]$/;

// What the store already holds from the platforms: row hashes and the spans of month entries.
export function takenIndex(entries) {
  const rows = new Set();
  const spans = new Map();
  for (const e of entries) {
    if (!e || !e.pf || typeof e.pfKey !== 'string') continue;
    const k = e.pfKey;
    if (k[0] === 'r') rows.add(`${e.pf}|${k.slice(1, -1)}`);
    const m = MONTH_KEY.exec(k);
    if (!m) continue;
    const g = `${e.pf}|${m[1]}.${m[2]}`;
    if (!spans.has(g)) spans.set(g, []);
    spans.get(g).push([m[3], m[4]]);
  }
  return { rows, spans };
}

// Gives a record its group, and says whether the store holds it already. A row's hash is made
// when it is needed: for a stored row key to compare with, or for a line of its own.
export function isTaken(ix, r) {
  r.group = groupOf(r);
  if (ix.rows.size && ix.rows.has(`${r.pf}|${hashOf(r)}`)) return true;
  if (!ix.spans.size) return false;
  const list = ix.spans.get(`${r.pf}|${r.date.slice(0, 4)}${r.date.slice(5, 7)}.${r.group}`);
  return !!list && list.some(([a, b]) => a <= r.t && r.t <= b);
}

const hashOf = (r) => r.hash || (r.hash = h53(r.key));

const decimals = (cur) => (Object.hasOwn(CUR, cur) ? CUR[cur].dec : 2);
const per = (cur) => (Object.hasOwn(CUR, cur) ? CUR[cur].per : 1);
// Sums are rounded once, after summing, to the currency's decimals.
const roundTo = (x, dec) => Math.round(x * 10 ** dec) / 10 ** dec;
const lastDay = (month) => {
  const [y, m] = month.split('-').map(Number);
  return `${month}-${String(new Date(Date.UTC(y, m, 0)).getUTCDate()).padStart(2, '0')}`;
};
const monthText = (month) => `${month.slice(0, 4)}年${Number(month.slice(5, 7))}月`;

// The preview's lines. Each: { pf, role, kind, date, month, product, cur, sum (>0, in cur),
// count, refunds, period, key, refund (a refund that no sale of its line absorbs), feeBack }.
// A line whose rows net to a negative amount changes kind: refunds beyond the sales become an
// expense, fees given back beyond those kept an income; a line that nets to 0 adds nothing.
export function planLines(records, mode) {
  const groups = new Map();
  const add = (id, r, role, value) => {
    let g = groups.get(id);
    if (!g) {
      g = { pf: r.pf, role, month: r.date.slice(0, 7), product: r.product, cur: r.cur, group: r.group, file: r.file, sum: 0, count: 0, refunds: 0, from: r.t, to: r.t, date: r.date, period: r.period };
      groups.set(id, g);
    }
    g.sum += value;
    // A line counts its sales (units where the report sums them) and the fees kept; refunds apart.
    if (role === 'i') {
      if (value < 0) g.refunds++;
      else g.count += r.units;
    } else if (value > 0) g.count++;
    if (r.t < g.from) g.from = r.t;
    if (r.t > g.to) g.to = r.t;
    if (r.date > g.date) g.date = r.date;
  };
  for (const r of records) {
    const id = mode === 'each' ? `r${r.pf}|${hashOf(r)}` : `m${r.pf}|${r.date.slice(0, 7)}|${r.group}`;
    if (r.gross !== 0) add(id + 'i', r, 'i', r.gross);
    if (r.fee !== 0) add(id + 'f', r, 'f', r.fee);
  }
  const lines = [];
  for (const [id, g] of groups) {
    const sum = roundTo(g.sum, decimals(g.cur));
    if (sum === 0) continue;
    const ym = g.month.replace('-', '');
    const key = mode === 'each' ? `r${id.slice(id.indexOf('|') + 1, -1)}${g.role}` : `m${ym}.${g.group}.${g.from}.${g.to}${g.role}`;
    // A month's total is booked on the last day of the month, a fiscal period's on its last day.
    const date = mode === 'each' ? g.date : g.period ? g.date : lastDay(g.month);
    const income = (g.role === 'i') === sum > 0;
    lines.push({ pf: g.pf, role: g.role, kind: income ? 'income' : 'expense', date, month: g.month, product: g.product, cur: g.cur, sum: Math.abs(sum), count: g.count, refunds: g.refunds, period: g.period, key, refund: g.role === 'i' && sum < 0, feeBack: g.role === 'f' && sum < 0, mode, file: g.file });
  }
  // Oldest first; on one day each income before its fees (the sort is stable).
  return lines.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : (a.role === 'f') - (b.role === 'f')));
}

// Rates are asked once per currency and month: "USD 2026-03".
export const rateKey = (cur, month) => `${cur} ${month}`;

// The rate to offer: the one given for that currency and month, else the nearest earlier one.
export function offeredRate(saved, cur, month) {
  const want = rateKey(cur, month);
  if (Number(saved[want]) > 0) return Number(saved[want]);
  let best = null;
  for (const [k, v] of Object.entries(saved)) {
    if (!k.startsWith(cur + ' ') || k > want || !(Number(v) > 0)) continue;
    if (!best || k > best[0]) best = [k, Number(v)];
  }
  return best ? best[1] : null;
}

// A typed rate: a positive finite number, or null.
export function readRate(text) {
  const s = String(text ?? '').replace(/[,，\s円]/g, '');
  if (!/^(?:\d+(?:\.\d*)?|\.\d+)$/.test(s)) return null;
  const n = Number(s);
  return n > 0 && Number.isFinite(n) ? n : null;
}

// The yen of a line: as given for yen, else sum × rate ÷ per in that order, rounded once (as the
// entry form does); null while the month's rate is missing.
export function lineYen(line, rate) {
  if (line.cur === 'JPY') return Math.round(line.sum);
  if (rate == null) return null;
  return Math.round((line.sum * rate) / per(line.cur));
}

// What a line sums, as the entry's memo begins: "itch.io 2026年3月 42件".
export function lineLabel(line) {
  const L = LAYOUTS[line.pf];
  const what = line.role === 'f' ? (line.feeBack ? ' 手数料の戻り' : ' 手数料') : line.refund ? ' 返金・チャージバック' : '';
  const when = line.period ? `${line.period[0].replaceAll('-', '/')}〜${line.period[1].replaceAll('-', '/')}` : line.mode === 'each' ? '' : monthText(line.month);
  const n = line.refund ? line.refunds : line.count;
  let text = `${L.name}${what}${when ? ' ' + when : ''}`;
  if (line.mode !== 'each' || n > 1) text += ` ${n}件`;
  if (line.role === 'i' && !line.refund && line.refunds) text += `（返金 ${line.refunds}件を差し引き）`;
  return text;
}

// The foreign amount as written: "$12.50", "GBP 3.20".
export function foreignText(cur, sum) {
  const dec = decimals(cur);
  const n = sum.toLocaleString('ja-JP', { minimumFractionDigits: dec, maximumFractionDigits: dec });
  if (cur === 'JPY') return `${n}円`;
  if (!Object.hasOwn(CUR, cur)) return `${cur} ${n}`;
  const sym = CUR[cur].sym;
  return sym === '元' ? `${n} 元` : sym + n;
}

export const REFUND_ACCT = '雑費';
export const FEE_ACCT = '支払手数料';

// The entry a line becomes, before cleaning. source: the income source the platform maps to.
export function lineEntry(line, { source, rate, biz, updatedAt }) {
  const L = LAYOUTS[line.pf];
  const amount = lineYen(line, rate);
  const known = line.cur !== 'JPY' && Object.hasOwn(CUR, line.cur);
  // A currency the entries cannot hold is booked in yen, with its amount and rate in the memo.
  const rateNote = line.cur !== 'JPY' && !known ? `${foreignText(line.cur, line.sum)} × ${rate}円 ・ ` : '';
  const memo = rateNote + lineLabel(line) + (line.product ? ` ・ ${line.product}` : '');
  const e = {
    date: line.date,
    kind: line.kind,
    source: (line.kind === 'income' ? source : L.name).slice(0, 60),
    memo: memo.slice(0, 200),
    currency: known ? line.cur : 'JPY',
    foreign: known ? line.sum : null,
    fx: known ? rate : null,
    amount,
    ratio: 100,
    withholding: 0,
    evidence: `${L.name} の売上レポート（${line.file}）`.slice(0, 200),
    biz: biz || undefined,
    updatedAt,
    pf: line.pf,
    pfKey: line.key,
  };
  if (line.kind === 'expense') e.account = line.role === 'f' ? FEE_ACCT : REFUND_ACCT;
  return e;
}
