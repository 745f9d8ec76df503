// Reading a platform's sales report: a chosen file's bytes (plain, gzip or ZIP) to texts, a text
// to the report's rows as records with a Japan-time date, an amount in the report's currency and
// a row key. Unpacking uses the platform's DecompressionStream and fflate for a ZIP's directory.
import { unzipSync } from 'fflate';
import { mfDecode, mfParseCSV } from './mfread.js';
import { LAYOUTS } from './pflayouts.js';

// A chosen file, and each report once unpacked: the largest real reports are a few MiB.
export const PF_MAX_BYTES = 64 * 1024 * 1024;
const ZIP_MAX_REPORTS = 40;
const HEADER_SEARCH = 30;
const SHOWN_MAX = 40;

// A name from a file or an archive, fit for a message: no control or direction characters, cut.
export function shownName(name) {
  const s = String(name).replace(/[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '');
  return s.length > 80 ? s.slice(0, 79) + '…' : s;
}
const shownCell = (cell) => {
  const s = shownName(cell);
  return s.length > SHOWN_MAX ? s.slice(0, SHOWN_MAX - 1) + '…' : s;
};

// UTF-16 by its byte-order mark, or by the NULs of ASCII text without one; otherwise strict
// UTF-8, else Shift_JIS. The decoders drop a byte-order mark.
export function pfDecode(bytes) {
  const [a, b] = bytes;
  if (a === 0xff && b === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  if (a === 0xfe && b === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  if (bytes.length >= 4 && a !== 0 && b === 0 && bytes[2] !== 0 && bytes[3] === 0) {
    return new TextDecoder('utf-16le').decode(bytes);
  }
  return mfDecode(bytes);
}

const isGzip = (b) => b[0] === 0x1f && b[1] === 0x8b;
const isZip = (b) => b[0] === 0x50 && b[1] === 0x4b && (b[2] === 3 || b[2] === 5) && (b[3] === 4 || b[3] === 6);
const REPORT_NAME = /\.(csv|tsv|txt)$/i;

// The bytes a gzip stream unpacks to, or null beyond `limit` (read a piece at a time, so a small
// file that unpacks to gigabytes stops at the limit).
async function gunzip(bytes, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      await reader.cancel().catch(() => {});
      return null;
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// The reports in a ZIP: files named .csv, .tsv or .txt, outside macOS's resource folder, whose
// stated sizes fit. fflate unpacks into a buffer of the stated size, so a lying size cannot make
// it grow.
function unzipReports(bytes) {
  let total = 0;
  let count = 0;
  const files = unzipSync(bytes, {
    filter: (f) => {
      if (!REPORT_NAME.test(f.name) || /(^|\/)(__MACOSX\/|\.)/.test(f.name)) return false;
      if (f.originalSize > PF_MAX_BYTES || total + f.originalSize > PF_MAX_BYTES || ++count > ZIP_MAX_REPORTS) {
        throw new Error('too large');
      }
      total += f.originalSize;
      return true;
    },
  });
  return Object.entries(files).map(([name, data]) => ({ name, bytes: data }));
}

// The report texts in a chosen file: [{ name, text }] or { error }.
export async function pfUnpack(bytes, name) {
  const shown = shownName(name);
  if (isGzip(bytes)) {
    let data;
    try {
      data = await gunzip(bytes, PF_MAX_BYTES);
    } catch {
      return { error: `${shown}：圧縮ファイル（gzip）が壊れているか、途中で切れています` };
    }
    if (!data) return { error: `${shown}：展開すると大きすぎます` };
    return { texts: [{ name: shown, text: pfDecode(data) }] };
  }
  if (isZip(bytes)) {
    let files;
    try {
      files = unzipReports(bytes);
    } catch (e) {
      return { error: e.message === 'too large' ? `${shown}：展開すると大きすぎます` : `${shown}：ZIP ファイルが壊れているか、途中で切れています` };
    }
    if (!files.length) return { error: `${shown}：ZIP の中に売上レポート（.csv・.tsv・.txt）がありません` };
    files.sort((x, y) => (x.name < y.name ? -1 : x.name > y.name ? 1 : 0));
    return { texts: files.map((f) => ({ name: `${shown} 内の ${shownName(f.name)}`, text: pfDecode(f.bytes) })) };
  }
  return { texts: [{ name: shown, text: pfDecode(bytes) }] };
}

// Header names with case and every blank folded.
export const pfHead = (cell) => String(cell).toLowerCase().replace(/\s+/g, '');

const HEADS = Object.fromEntries(
  Object.entries(LAYOUTS).map(([pf, L]) => [
    pf,
    { sig: L.sig.map(pfHead), cols: Object.entries(L.cols).map(([k, names]) => [k, names.map(pfHead)]) },
  ]),
);

// The first rows' best match of a report's header: the platform whose telling columns it names
// most (two at least), and where.
function findHeader(rows) {
  let best = null;
  for (let i = 0; i < Math.min(rows.length, HEADER_SEARCH); i++) {
    const names = new Set(rows[i].map(pfHead));
    for (const [pf, h] of Object.entries(HEADS)) {
      const hits = h.sig.filter((n) => names.has(n)).length;
      if (hits >= 2 && (!best || hits > best.hits)) best = { pf, at: i, hits };
    }
  }
  return best;
}

function columns(pf, row) {
  const names = row.map(pfHead);
  const col = {};
  for (const [k, alts] of HEADS[pf].cols) {
    col[k] = -1;
    for (const n of alts) {
      const i = names.indexOf(n);
      if (i >= 0) {
        col[k] = i;
        break;
      }
    }
  }
  return col;
}

// Dates and times. Japan has no summer time: Japan time is UTC + 9 hours.
const JST = 9 * 3600e3;
const pad2 = (n) => (n < 10 ? '0' : '') + n;
const validDay = (y, m, d) => {
  const t = new Date(Date.UTC(y, m - 1, d));
  return m >= 1 && m <= 12 && t.getUTCMonth() === m - 1 && t.getUTCDate() === d;
};

const DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const daysIn = (y, m) => (m === 2 && y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0) ? 29 : DAYS[m - 1]);

// A UTC time of day as the Japan date and stamp, by arithmetic: a year of rows makes no Date.
function japanOfUtc(y, mo, d, h, mi, sec) {
  h += 9;
  if (h > 23) {
    h -= 24;
    if (++d > daysIn(y, mo)) {
      d = 1;
      if (++mo > 12) {
        mo = 1;
        y++;
      }
    }
  }
  const date = `${y}-${pad2(mo)}-${pad2(d)}`;
  return { date, t: `${y}${pad2(mo)}${pad2(d)}${pad2(h)}${pad2(mi)}${pad2(sec)}` };
}

// A moment (ms since the epoch) as the Japan date and a sortable stamp YYYYMMDDhhmmss.
function japan(ms) {
  const d = new Date(ms + JST);
  const date = `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
  const t = date.replaceAll('-', '') + pad2(d.getUTCHours()) + pad2(d.getUTCMinutes()) + pad2(d.getUTCSeconds());
  return { date, t };
}

// A day as it stands in the report (no time to move): its date and a stamp of the day's end.
function day(y, m, d) {
  const date = `${y}-${pad2(m)}-${pad2(d)}`;
  return { date, t: date.replaceAll('-', '') + '235959' };
}

const MONTHS = { jan: 1, feb: 2, mar: 3, apr: 4, may: 5, jun: 6, jul: 7, aug: 8, sep: 9, oct: 10, nov: 11, dec: 12 };

// Y, M, D of 2026-03-31, 2026/3/31, 03/31/2026 or "Mar 31, 2026"; null otherwise.
export function ymd(cell) {
  const s = cell.trim();
  let m = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(s);
  let y, mo, d;
  if (m) [y, mo, d] = [+m[1], +m[2], +m[3]];
  else if ((m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(s))) [y, mo, d] = [+m[3], +m[1], +m[2]];
  else if ((m = /^([A-Za-z]{3})[a-z]*\.? (\d{1,2}), (\d{4})$/.exec(s)) && MONTHS[m[1].toLowerCase()]) {
    [y, mo, d] = [+m[3], MONTHS[m[1].toLowerCase()], +m[2]];
  } else return null;
  return validDay(y, mo, d) ? [y, mo, d] : null;
}

const ZONES = { utc: 0, gmt: 0, z: 0, pst: -8, pdt: -7, jst: 9 };

// "2026-03-31 23:30:00 UTC", "2026-03-31T23:30:00Z" or with "+01:00": ms since the epoch; a
// moment without a zone is UTC. null when unreadable.
const UTC_MOMENT = /^(\d{4})-(\d{1,2})-(\d{1,2})[ T](\d{1,2}):(\d{2})(?::(\d{2}))?(?:\.\d+)?\s*(z|utc|gmt|[+-]\d{2}:?\d{2})?$/i;

// The parts of such a moment and its offset from UTC in hours, or null.
function utcParts(cell) {
  const m = UTC_MOMENT.exec(cell);
  if (!m) return null;
  const p = [+m[1], +m[2], +m[3], +m[4], +m[5], +(m[6] || 0)];
  if (p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > daysIn(p[0], p[1]) || p[3] > 23 || p[4] > 59 || p[5] > 59) return null;
  const z = (m[7] || 'utc').toLowerCase();
  const offset = z in ZONES ? ZONES[z] : (z[0] === '-' ? -1 : 1) * (Number(z.slice(1, 3)) + Number(z.slice(-2)) / 60);
  return { p, offset };
}

export function utcMoment(cell) {
  const u = utcParts(cell.trim());
  return u && Date.UTC(u.p[0], u.p[1] - 1, u.p[2], u.p[3], u.p[4], u.p[5]) - u.offset * 3600e3;
}

// The Japan date and stamp of such a moment; null when unreadable.
function japanOfMoment(cell) {
  const u = utcParts(cell);
  if (!u) return null;
  return u.offset === 0 ? japanOfUtc(...u.p) : japan(Date.UTC(u.p[0], u.p[1] - 1, u.p[2], u.p[3], u.p[4], u.p[5]) - u.offset * 3600e3);
}

// US Pacific offset for a local time without a zone: summer time from the second Sunday of March,
// 2:00, to the first Sunday of November, 2:00.
function pacificOffset(y, mo, d, h) {
  const sunday = (month, nth) => {
    const first = new Date(Date.UTC(y, month - 1, 1)).getUTCDay();
    return 1 + ((7 - first) % 7) + 7 * (nth - 1);
  };
  const a = [3, sunday(3, 2)];
  const b = [11, sunday(11, 1)];
  const at = mo * 10000 + d * 100 + h;
  return at >= a[0] * 10000 + a[1] * 100 + 2 && at < b[0] * 10000 + b[1] * 100 + 2 ? -7 : -8;
}

// A date and a time such as "12:00:00 PM PDT" in US Pacific time (or the zone it names).
export function pacificMoment(dateCell, timeCell) {
  const d = ymd(dateCell);
  const m = /^(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(am|pm)?\s*([a-z]{1,4})?$/i.exec(timeCell.trim());
  if (!d || !m) return null;
  let h = +m[1];
  if (m[4]) {
    if (h < 1 || h > 12) return null;
    h = (h % 12) + (m[4].toLowerCase() === 'pm' ? 12 : 0);
  }
  if (h > 23 || +m[2] > 59 || +(m[3] || 0) > 59) return null;
  const zone = m[5] ? m[5].toLowerCase() : null;
  if (zone && !(zone in ZONES)) return null;
  const offset = zone ? ZONES[zone] : pacificOffset(d[0], d[1], d[2], h);
  return Date.UTC(d[0], d[1] - 1, d[2], h, +m[2], +(m[3] || 0)) - offset * 3600e3;
}

// Japan-time texts such as BOOTH's "2026-03-31 23:59:59" or "2026/03/31 23:59".
function japanLocal(cell) {
  const m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$/.exec(cell.trim());
  if (!m || !validDay(+m[1], +m[2], +m[3])) return null;
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +(m[4] || 0), +(m[5] || 0), +(m[6] || 0)) - JST;
}

const MONEY_JUNK = /[,，\s$¥￥円€]/g;
const NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

// A money cell: "1,234.50", "$3.00", "-0.99"; 0 when empty; NaN when it is not a number.
const PLAIN = /^-?\d+(?:\.\d+)?$/;
export function money(cell) {
  if (PLAIN.test(cell)) return Number(cell);
  const s = cell.replace(MONEY_JUNK, '');
  if (s === '') return 0;
  const n = NUMBER.test(s) ? Number(s) : NaN;
  return Number.isFinite(n) ? n : NaN;
}

const currencyCode = (cell) => (/^[A-Za-z]{3}$/.test(cell) ? cell.toUpperCase() : null);

// Each platform's row: a record, { skip: reason }, or { bad: what could not be read }.
// Record: { key, date, t, product, cur, gross, fee, units, period? }; gross is the seller's
// income in `cur` (negative for a refund), fee what the platform kept (negative when given back).
const BAD_DATE = (c) => ({ bad: `日付「${shownCell(c)}」が読めません` });
const BAD_AMOUNT = (c) => ({ bad: `金額「${shownCell(c)}」が読めません` });
const BAD_CURRENCY = (c) => ({ bad: `通貨「${shownCell(c)}」が読めません` });
const ZERO = { skip: '金額が 0 の行' };

const READ = {
  itch(v) {
    const at = japanOfMoment(v('created'));
    if (!at) return BAD_DATE(v('created'));
    const gross = money(v('amount'));
    if (Number.isNaN(gross)) return BAD_AMOUNT(v('amount'));
    const fees = [money(v('marketFee')), money(v('sourceFee'))];
    const badFee = fees.findIndex(Number.isNaN);
    if (badFee >= 0) return BAD_AMOUNT(v(badFee ? 'sourceFee' : 'marketFee'));
    const cur = currencyCode(v('currency'));
    if (!cur) return BAD_CURRENCY(v('currency'));
    if (gross === 0 && fees[0] === 0 && fees[1] === 0) return ZERO;
    // Fees are stated as what was kept; a refunded purchase gives them back with its sign.
    const sign = gross < 0 ? -1 : 1;
    return { key: v('id'), date: at.date, t: at.t, product: v('product'), cur, gross, fee: sign * (Math.abs(fees[0]) + Math.abs(fees[1])), units: 1 };
  },
  steam(v) {
    const d = ymd(v('date'));
    if (!d) return BAD_DATE(v('date'));
    const net = money(v('net'));
    if (Number.isNaN(net)) return BAD_AMOUNT(v('net'));
    if (net === 0) return ZERO;
    const units = money(v('units'));
    const bundle = v('bundleId');
    const key = [v('date'), bundle ? 'b' + bundle : 'p' + v('productId'), v('country'), v('type'), v('platform')].join('|');
    return { key, ...day(...d), product: v('bundle') || v('product'), cur: 'USD', gross: net, fee: 0, units: Number.isNaN(units) ? 0 : units };
  },
  gplay(v) {
    const ms = pacificMoment(v('date'), v('time'));
    if (ms == null) return BAD_DATE(`${v('date')} ${v('time')}`);
    const amount = money(v('amount'));
    if (Number.isNaN(amount)) return BAD_AMOUNT(v('amount'));
    const cur = currencyCode(v('currency'));
    if (!cur) return BAD_CURRENCY(v('currency'));
    const type = v('type').toLowerCase();
    const base = { key: `${v('order')}|${type}`, ...japan(ms), product: v('product') || v('productId'), cur };
    if (type === 'charge' || type === 'charge refund') return { ...base, gross: amount, fee: 0, units: type === 'charge' ? 1 : 0 };
    if (type === 'google fee' || type === 'google fee refund') return { ...base, gross: 0, fee: -amount, units: 0 };
    if (type === 'tax' || type === 'tax refund') return { skip: '税（国に納める分）の行' };
    return { skip: `種類「${shownCell(v('type'))}」の行` };
  },
  apple(v) {
    const [s, e] = [ymd(v('start')), ymd(v('end'))];
    if (!s) return BAD_DATE(v('start'));
    if (!e) return BAD_DATE(v('end'));
    const share = money(v('share'));
    if (Number.isNaN(share)) return BAD_AMOUNT(v('share'));
    const cur = currencyCode(v('currency'));
    if (!cur) return BAD_CURRENCY(v('currency'));
    if (share === 0) return ZERO;
    const end = day(...e);
    const start = day(...s).date;
    const units = money(v('quantity'));
    const key = [start, end.date, v('appleId'), v('country'), cur, v('saleOrReturn'), v('share')].join('|');
    return { key, ...end, product: v('product') || v('appleId'), cur, gross: share, fee: 0, units: Number.isNaN(units) ? 0 : Math.max(0, units), period: [start, end.date] };
  },
  booth(v) {
    const status = v('status');
    if (status.includes('キャンセル')) return { skip: 'キャンセルされた注文' };
    if (/支払い?待ち/.test(status)) return { skip: '支払い前の注文' };
    const when = v('paid') || v('ordered');
    const ms = japanLocal(when);
    if (ms == null) return BAD_DATE(when);
    const total = money(v('total'));
    if (Number.isNaN(total)) return BAD_AMOUNT(v('total'));
    if (total === 0) return ZERO;
    return { key: v('order'), ...japan(ms), product: '', cur: 'JPY', gross: total, fee: 0, units: 1 };
  },
};

// One report's text: { pf, records, skips } or { error }. Records keep file order; each has
// `line` (its row in the file, blank rows not counted) and a key made unique within the file
// (a second row with the same key gets "#2"). skips: [{ reason, line }].
export function pfReadText(text, name) {
  let rows = mfParseCSV(text);
  if (!rows.length) return { error: `${name}：中身が空です` };
  let head = findHeader(rows);
  if (!head) {
    rows = mfParseCSV(text, '\t');
    head = findHeader(rows);
  }
  if (!head) {
    const names = Object.values(LAYOUTS).map((L) => L.name).join('・');
    return { error: `${name}：対応している販売サイトのレポートではないようです（${names} の売上レポートを選んでください）` };
  }
  const { pf, at } = head;
  const L = LAYOUTS[pf];
  const col = columns(pf, rows[at]);
  const missing = L.required.filter((k) => col[k] < 0).map((k) => `「${L.cols[k][0]}」`);
  if (missing.length) return { error: `${name}：${L.name} のレポートに必要な列がありません（${missing.join('')}）` };
  const need = Math.max(...L.required.map((k) => col[k])) + 1;
  const read = READ[pf];
  const records = [];
  const skips = [];
  const seen = new Map();
  const last = rows.length - 1;
  let row;
  // One reader of the row at hand for the whole file: a closure per row is garbage per row.
  const v = (k) => {
    const c = col[k];
    return c >= 0 && c < row.length ? row[c].trim() : '';
  };
  for (let i = at + 1; i <= last; i++) {
    row = rows[i];
    const line = i + 1;
    if (pf === 'apple' && /^total_/i.test(row[0].trim())) break;
    if (row.length < need || (i === last && rows.unclosed)) {
      return { error: `${name} ${line}行目：${i === last ? '行が途中で切れています（ファイルの終わりが欠けているようです）' : '列が足りません'}` };
    }
    const r = read(v);
    if (r.bad) return { error: `${name} ${line}行目：${r.bad}` };
    if (r.skip) {
      skips.push({ reason: r.skip, line });
      continue;
    }
    const n = (seen.get(r.key) || 0) + 1;
    seen.set(r.key, n);
    if (n > 1) r.key += '#' + n;
    r.pf = pf;
    r.line = line;
    records.push(r);
  }
  return { pf, records, skips };
}
