// Reading a household-account-book CSV export of マネーフォワード ME: bytes to rows, rows to
// import rows with an account guess. Pure functions; the preview lives in mfimport.js. The rows are
// read from the bytes themselves, so only the fields an import row keeps are ever decoded.

import { isUtf8, utf8Reader } from './utf8.js';
import { shiftJisReader } from './shift-jis.js';

const QUOTE = 34;
const COMMA = 44;
const LF = 10;
const CR = 13;

// The bytes with the text of any range of them: strict UTF-8 when all of them are UTF-8, else
// Shift_JIS as the service writes it (its decoder never fails; it replaces). UTF-8 byte-order
// marks at the start are skipped: `start` is where the rows begin.
function sourceOf(bytes) {
  let start = 0;
  let decode;
  if (isUtf8(bytes)) {
    decode = utf8Reader(bytes);
    while (bytes[start] === 0xef && bytes[start + 1] === 0xbb && bytes[start + 2] === 0xbf) start += 3;
  } else {
    decode = shiftJisReader(bytes);
  }
  return { bytes, start, text: decode };
}

// The whole text of the bytes, as the reader sees it.
export function mfDecode(bytes) {
  const src = sourceOf(bytes);
  return src.text(src.start, bytes.length);
}

// The row being read, reused from row to row: field k is bytes[from[k], to[k]), or own[k] when
// that is not null. Only a field with doubled quotes or several parts is built as a string; the
// others are located, and a reader decodes just the cells it keeps.
const newRow = () => ({ n: 0, from: [], to: [], own: [] });

function put(r, from, to, own) {
  const k = r.n++;
  r.from[k] = from;
  r.to[k] = to;
  r.own[k] = own;
}

// One field from i by the full rules: a quote opens a quoted part anywhere in a field and "" inside
// it is a literal quote; LF, CR and commas count only outside quotes. Returns where the field ends.
// The parts are cut at quotes, which are never inside a character in either encoding.
function buildField(src, i, r) {
  const { bytes, text } = src;
  const n = bytes.length;
  let field = '';
  let start = i;
  while (i < n) {
    const c = bytes[i];
    if (c === QUOTE) {
      if (i > start) field += text(start, i);
      let j = i + 1;
      for (;;) {
        const q = bytes.indexOf(QUOTE, j);
        if (q < 0) {
          field += text(j, n);
          i = n;
          break;
        }
        if (bytes[q + 1] === QUOTE) {
          field += text(j, q + 1);
          j = q + 2;
          continue;
        }
        field += text(j, q);
        i = q + 1;
        break;
      }
      start = i;
    } else if (c === COMMA || c === LF || c === CR) {
      break;
    } else {
      i++;
    }
  }
  if (i > start) field += text(start, i);
  put(r, 0, 0, field);
  return i;
}

const endsField = (c) => c === COMMA || c === LF || c === CR;

// One row from i into r; returns where the next row starts (LF, CR and CRLF end a row). The usual
// field, one quoted part or one run without quotes, is only located; any other is built.
function scanRow(src, i, r) {
  const { bytes } = src;
  const n = bytes.length;
  r.n = 0;
  for (;;) {
    let end = -1;
    if (i < n && bytes[i] === QUOTE) {
      let q = i + 1;
      while (q < n && bytes[q] !== QUOTE) q++;
      if (q < n && (q + 1 === n || endsField(bytes[q + 1]))) {
        put(r, i + 1, q, null);
        end = q + 1;
      }
    } else {
      let j = i;
      while (j < n) {
        const c = bytes[j];
        if (c === QUOTE || endsField(c)) break;
        j++;
      }
      if (j === n || bytes[j] !== QUOTE) {
        put(r, i, j, null);
        end = j;
      }
    }
    if (end < 0) end = buildField(src, i, r);
    if (end >= n) return n;
    const c = bytes[end];
    if (c === COMMA) {
      i = end + 1;
      continue;
    }
    return end + (c === CR && bytes[end + 1] === LF ? 2 : 1);
  }
}

// Field k as the file has it; '' past the end of the row.
function fieldOf(src, r, k) {
  if (k < 0 || k >= r.n) return '';
  const own = r.own[k];
  return own !== null ? own : src.text(r.from[k], r.to[k]);
}

const cellOf = (src, r, k) => fieldOf(src, r, k).trim();

// A located field takes the quick readings in place; they accept no blank, so need no trim.
const located = (r, k) => k >= 0 && k < r.n && r.own[k] === null;

// Whether the cell, trimmed, is the one ASCII character ch; without decoding a located field of one.
function cellIs(src, r, k, ch) {
  if (located(r, k) && r.to[k] - r.from[k] === 1) return src.bytes[r.from[k]] === ch.charCodeAt(0);
  return cellOf(src, r, k) === ch;
}

// A printable ASCII byte is never trimmed away: such a first byte settles it undecoded.
function blank(src, r) {
  for (let k = 0; k < r.n; k++) {
    if (r.own[k] === null && r.to[k] > r.from[k]) {
      const c = src.bytes[r.from[k]];
      if (c > 32 && c < 127) return false;
    }
    if (fieldOf(src, r, k).trim() !== '') return false;
  }
  return true;
}

// Hands each row that is not blank to onRow as it ends (the row object is reused), so a reader
// need not keep every row of a 20 MiB file alive at once.
function eachRow(src, onRow) {
  const r = newRow();
  let i = src.start;
  const n = src.bytes.length;
  while (i < n) {
    i = scanRow(src, i, r);
    if (!blank(src, r)) onRow(r);
  }
}

const fieldsOf = (src, r) => Array.from({ length: r.n }, (_, k) => fieldOf(src, r, k));

const utf8Bytes = (text) => new TextEncoder().encode(text);

// All rows of the bytes (or of a text), each as its fields.
export function mfParseCSV(input) {
  const src = sourceOf(typeof input === 'string' ? utf8Bytes(input) : input);
  const rows = [];
  eachRow(src, (r) => rows.push(fieldsOf(src, r)));
  return rows;
}

// Header names without blanks (full-width ones and line breaks too) and without parenthesised
// parts of either width: "金額（円）" and "金額 (円)" are both "金額".
export function mfHead(cell) {
  return String(cell).replace(/\s+/g, '').replace(/[（(][^）)]*[）)]/g, '');
}

// Account guesses, tried in order; the first rule with a word anywhere in "major minor content"
// wins. Words are pattern fragments ("Wi-?Fi" takes WiFi and Wi-Fi). Rules without Latin letters
// need no case flag; those with them ignore the case of Latin letters.
export const MF_RULES = [
  { acct: '通信費', anyCase: true, words: ['ドメイン', 'サーバー', 'インターネット', '携帯', 'スマホ', '通信', 'プロバイダ', 'Wi-?Fi', 'AWS', 'Google ?Cloud', 'ChatGPT', 'OpenAI', 'Claude', 'Adobe', 'サブスク'] },
  { acct: '旅費交通費', anyCase: true, words: ['電車', 'バス', 'タクシー', '交通', '新幹線', '航空', '飛行機', 'ガソリン', '駐車', '高速', 'Suica', 'PASMO', 'manaca'] },
  { acct: '新聞図書費', anyCase: true, words: ['書籍', '本', '雑誌', '新聞', 'Kindle', '図書'] },
  { acct: '支払手数料', words: ['手数料'] },
  { acct: '広告宣伝費', words: ['広告'] },
  { acct: '外注工賃', words: ['外注'] },
  { acct: '地代家賃', words: ['家賃', '住宅', '地代'] },
  { acct: '水道光熱費', words: ['電気', 'ガス', '水道', '光熱'] },
  { acct: '接待交際費', words: ['交際', '接待', '飲み会', '贈答'] },
  { acct: '租税公課', words: ['税', '印紙'] },
  { acct: '消耗品費', anyCase: true, words: ['日用品', '消耗', '文房具', '家電', 'パソコン', 'PC', 'ソフト', '素材', 'ガジェット'] },
];
export const MF_FALLBACK_ACCT = '雑費';

const RULE_RES = MF_RULES.map((r) => ({ acct: r.acct, re: new RegExp(r.words.join('|'), r.anyCase ? 'i' : '') }));

function guess(text) {
  for (const r of RULE_RES) if (r.re.test(text)) return r.acct;
  return MF_FALLBACK_ACCT;
}

export function mfGuessAcct(l, m, ct) {
  return guess(`${l} ${m} ${ct}`);
}

export const MF_COLS = {
  calc: '計算対象',
  date: '日付',
  ct: '内容',
  amount: '金額',
  bank: '保有金融機関',
  l: '大項目',
  m: '中項目',
  memo: 'メモ',
  transfer: '振替',
  id: 'ID',
};

const DATE_RE = /^(\d{4})[/.-](\d{1,2})[/.-](\d{1,2})/;
const AMOUNT_JUNK = /[,，円¥￥\s]/g;
const NUMBER_RE = /^[+-]?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?$/;
const MF_ID_JUNK = /[^A-Za-z0-9_-]/g;
const ID_OK = /^[A-Za-z0-9_-]*$/;
const ID_MAX = 60;
const pad2 = (s) => (s.length === 1 ? '0' + s : s);

const isDigit = (c) => c >= 48 && c <= 57;
const isSep = (c) => c === 47 || c === 45 || c === 46; // / - .

// The digits of YYYY/MM/DD as the export writes it (or with - or . between) in bytes[a, b) as one
// number, 20260105, undecoded; -1 for any other form.
function plainDate(bytes, a, b) {
  if (b - a !== 10) return -1;
  let v = 0;
  for (let k = 0; k < 10; k++) {
    const c = bytes[a + k];
    if (k === 4 || k === 7) {
      if (!isSep(c)) return -1;
    } else if (isDigit(c)) {
      v = v * 10 + (c - 48);
    } else {
      return -1;
    }
  }
  return v;
}

function dateText(v) {
  const t = String(v).padStart(8, '0');
  return `${t.slice(0, 4)}-${t.slice(4, 6)}-${t.slice(6)}`;
}

// YYYY-MM-DD from 2026/1/5, 2026-01-05 or 2026.1.5 with anything after; null otherwise.
export function mfDate(cell) {
  const d = DATE_RE.exec(cell);
  return d ? `${d[1]}-${pad2(d[2])}-${pad2(d[3])}` : null;
}

// Whole amounts with thousands commas ("-1,234") in bytes[a, b), as the export writes them,
// undecoded; null for anything else.
function plainAmount(bytes, a, b) {
  const minus = bytes[a] === 45;
  let i = minus ? a + 1 : a;
  if (i >= b) return null;
  let v = 0;
  for (; i < b; i++) {
    const c = bytes[i];
    if (c >= 48 && c <= 57) v = v * 10 + (c - 48);
    else if (c !== 44) return null;
  }
  return v > Number.MAX_SAFE_INTEGER ? null : minus ? -v : v;
}

// The signed amount of a cell such as "-1,234" or "1,234円"; 0 for an empty cell, NaN for text.
export function mfAmount(cell) {
  const s = cell.replace(AMOUNT_JUNK, '');
  if (s === '') return 0;
  return NUMBER_RE.test(s) ? Number(s) : NaN;
}

export function mfCleanId(cell) {
  return (ID_OK.test(cell) ? cell : cell.replace(MF_ID_JUNK, '')).slice(0, ID_MAX);
}

// What drops a repeated row: the service's identifier, else the row's visible facts.
export function mfKey(r) {
  return r.mfId || `x${r.date}|${r.ct}|${r.kind}|${r.amount}`;
}

const NOT_EXPORT = '：マネーフォワード ME の家計簿の CSV ではないようです（「日付」「金額（円）」の列が見つかりません）';

// Column places when the row is the header (it names both 日付 and 金額), else null.
function headerOf(row) {
  const names = row.map(mfHead);
  if (!names.includes(MF_COLS.date) || !names.includes(MF_COLS.amount)) return null;
  const col = {};
  for (const [k, name] of Object.entries(MF_COLS)) col[k] = names.indexOf(name);
  return col;
}

// Guesses kept by major, minor category and content, so a repeated row builds no text.
function guessOnce(memo, l, m, ct) {
  let byM = memo.get(l);
  if (!byM) memo.set(l, (byM = new Map()));
  let byCt = byM.get(m);
  if (!byCt) byM.set(m, (byCt = new Map()));
  let acct = byCt.get(ct);
  if (acct === undefined) byCt.set(ct, (acct = mfGuessAcct(l, m, ct)));
  return acct;
}

// Dates repeat: each day's text is made once per file.
function dateAt(src, r, k, days) {
  const v = located(r, k) ? plainDate(src.bytes, r.from[k], r.to[k]) : -1;
  if (v < 0) return mfDate(cellOf(src, r, k));
  let d = days.get(v);
  if (d === undefined) days.set(v, (d = dateText(v)));
  return d;
}

function amountAt(src, r, k) {
  const v = located(r, k) ? plainAmount(src.bytes, r.from[k], r.to[k]) : null;
  return v !== null ? v : mfAmount(cellOf(src, r, k));
}

const isIdByte = (c) => (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95 || c === 45;

// The service's identifiers are short runs of ASCII letters and digits: such a cell is kept as it
// is, without the trim and the cleaning's pattern.
function idAt(src, r, k) {
  if (located(r, k) && r.to[k] - r.from[k] <= ID_MAX) {
    const { bytes } = src;
    const a = r.from[k];
    const b = r.to[k];
    let i = a;
    while (i < b && isIdByte(bytes[i])) i++;
    if (i === b) return src.text(a, b);
  }
  return mfCleanId(cellOf(src, r, k));
}

function sameBytes(bytes, a, b, c, d) {
  if (b - a !== d - c) return false;
  for (let i = 0; i < b - a; i++) if (bytes[a + i] !== bytes[c + i]) return false;
  return true;
}

// Household books repeat their shops, categories and accounts: a located cell is decoded and
// trimmed once for all fields with the same bytes, found by a hash of them.
function cellPool(src) {
  const { bytes } = src;
  const byHash = new Map(); // hash -> [from, to, cell, from, to, cell, ...]
  return (r, k) => {
    if (!located(r, k)) return cellOf(src, r, k);
    const a = r.from[k];
    const b = r.to[k];
    let h = b - a;
    for (let i = a; i < b; i++) h = (Math.imul(h, 31) + bytes[i]) | 0;
    let seen = byHash.get(h);
    if (seen === undefined) byHash.set(h, (seen = []));
    for (let e = 0; e < seen.length; e += 3) if (sameBytes(bytes, seen[e], seen[e + 1], a, b)) return seen[e + 2];
    const cell = src.text(a, b).trim();
    seen.push(a, b, cell);
    return cell;
  };
}

// One file's bytes: { error } or { rows, skipped }. Rows keep file order; rows above the header
// are ignored.
export function mfReadBytes(bytes, name) {
  const src = sourceOf(bytes);
  let seen = false;
  let col = null;
  // Each guess is made once per major, minor category and content.
  const guessed = new Map();
  const days = new Map();
  const shared = cellPool(src);
  const out = [];
  let skipped = 0;
  eachRow(src, (r) => {
    seen = true;
    if (!col) {
      col = headerOf(fieldsOf(src, r));
      return;
    }
    if (cellIs(src, r, col.calc, '0') || cellIs(src, r, col.transfer, '1')) {
      skipped++;
      return;
    }
    const date = dateAt(src, r, col.date, days);
    const value = amountAt(src, r, col.amount);
    // An amount under half a yen would become an entry of 0 yen.
    const amount = Math.round(Math.abs(value));
    if (date == null || !Number.isFinite(value) || amount === 0) {
      skipped++;
      return;
    }
    const kind = value > 0 ? 'income' : 'expense';
    const ct = shared(r, col.ct);
    const l = shared(r, col.l);
    const m = shared(r, col.m);
    const acct = kind === 'expense' ? guessOnce(guessed, l, m, ct) : '';
    out.push({
      date,
      kind,
      amount,
      ct,
      l,
      m,
      memo: cellOf(src, r, col.memo),
      bank: shared(r, col.bank),
      mfId: idAt(src, r, col.id),
      acct,
      biz: l.includes('事業') || l.includes('副業'),
    });
  });
  if (!seen) return { error: name + '：中身が空です' };
  if (!col) return { error: name + NOT_EXPORT };
  return { rows: out, skipped };
}

// The same for a text (tests, and callers that already hold one).
export const mfReadText = (text, name) => mfReadBytes(utf8Bytes(text), name);
