// Reading a household-account-book CSV export of マネーフォワード ME: bytes to text, text to rows,
// rows to import rows with an account guess. Pure functions; the preview lives in mfimport.js.

import { decodeShiftJis } from './shift-jis.js';

const utf8 = () => new TextDecoder('utf-8', { fatal: true });

// Strict UTF-8 first; the service writes Shift_JIS, whose decoder never fails (it replaces).
export function mfDecode(bytes) {
  let text;
  try {
    text = utf8().decode(bytes);
  } catch {
    text = decodeShiftJis(bytes);
  }
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

const QUOTE = 34;
const COMMA = 44;
const LF = 10;
const CR = 13;

// The row being read, reused from row to row: field k is text[from[k], to[k]), or own[k] when that
// is not null. Only a field with doubled quotes or several parts is built as a string; the others
// are located, and a reader slices just the cells it keeps.
const newRow = () => ({ n: 0, from: [], to: [], own: [] });

function put(r, from, to, own) {
  const k = r.n++;
  r.from[k] = from;
  r.to[k] = to;
  r.own[k] = own;
}

// One field from i by the full rules: a quote opens a quoted part anywhere in a field and "" inside
// it is a literal quote; LF, CR and commas count only outside quotes. Returns where the field ends.
function buildField(text, i, r) {
  const n = text.length;
  let field = '';
  let start = i;
  while (i < n) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      if (i > start) field += text.slice(start, i);
      let j = i + 1;
      for (;;) {
        const q = text.indexOf('"', j);
        if (q < 0) {
          field += text.slice(j);
          i = n;
          break;
        }
        if (text.charCodeAt(q + 1) === QUOTE) {
          field += text.slice(j, q + 1);
          j = q + 2;
          continue;
        }
        field += text.slice(j, q);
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
  if (i > start) field += text.slice(start, i);
  put(r, 0, 0, field);
  return i;
}

const endsField = (c) => c === COMMA || c === LF || c === CR;

// One row from i into r; returns where the next row starts (LF, CR and CRLF end a row). The usual
// field, one quoted part or one run without quotes, is only located; any other is built.
function scanRow(text, i, r) {
  const n = text.length;
  r.n = 0;
  for (;;) {
    let end = -1;
    if (i < n && text.charCodeAt(i) === QUOTE) {
      const q = text.indexOf('"', i + 1);
      if (q >= 0 && (q + 1 === n || endsField(text.charCodeAt(q + 1)))) {
        put(r, i + 1, q, null);
        end = q + 1;
      }
    } else {
      let j = i;
      while (j < n) {
        const c = text.charCodeAt(j);
        if (c === QUOTE) break;
        if (endsField(c)) break;
        j++;
      }
      if (j === n || text.charCodeAt(j) !== QUOTE) {
        put(r, i, j, null);
        end = j;
      }
    }
    if (end < 0) end = buildField(text, i, r);
    if (end >= n) return n;
    const c = text.charCodeAt(end);
    if (c === COMMA) {
      i = end + 1;
      continue;
    }
    return end + (c === CR && text.charCodeAt(end + 1) === LF ? 2 : 1);
  }
}

// Field k as the file has it; '' past the end of the row.
function fieldOf(text, r, k) {
  if (k < 0 || k >= r.n) return '';
  const own = r.own[k];
  return own !== null ? own : text.slice(r.from[k], r.to[k]);
}

const cellOf = (text, r, k) => fieldOf(text, r, k).trim();

// Whether the cell, trimmed, is the one character ch; without a slice for a located field of one.
function cellIs(text, r, k, ch) {
  if (k >= 0 && k < r.n && r.own[k] === null && r.to[k] - r.from[k] === 1) return text[r.from[k]] === ch;
  return cellOf(text, r, k) === ch;
}

// A printable ASCII character is never trimmed away: such a first character settles it unsliced.
function blank(text, r) {
  for (let k = 0; k < r.n; k++) {
    if (r.own[k] === null && r.to[k] > r.from[k]) {
      const c = text.charCodeAt(r.from[k]);
      if (c > 32 && c < 127) return false;
    }
    if (fieldOf(text, r, k).trim() !== '') return false;
  }
  return true;
}

// Hands each row that is not blank to onRow as it ends (the row object is reused), so a reader
// need not keep every row of a 20 MiB file alive at once.
function eachRow(text, onRow) {
  const r = newRow();
  let i = 0;
  while (i < text.length) {
    i = scanRow(text, i, r);
    if (!blank(text, r)) onRow(r);
  }
}

const fieldsOf = (text, r) => Array.from({ length: r.n }, (_, k) => fieldOf(text, r, k));

export function mfParseCSV(text) {
  const rows = [];
  eachRow(text, (r) => rows.push(fieldsOf(text, r)));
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
const pad2 = (s) => (s.length === 1 ? '0' + s : s);

const isDigit = (c) => c >= 48 && c <= 57;
const isSep = (c) => c === 47 || c === 45 || c === 46; // / - .

// The digits of YYYY/MM/DD as the export writes it (or with - or . between) in s[a, b) as one
// number, 20260105, without a regular expression; -1 for any other form.
function plainDate(s, a, b) {
  if (b - a !== 10) return -1;
  let v = 0;
  for (let k = 0; k < 10; k++) {
    const c = s.charCodeAt(a + k);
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
  const fast = plainDate(cell, 0, cell.length);
  if (fast >= 0) return dateText(fast);
  const d = DATE_RE.exec(cell);
  return d ? `${d[1]}-${pad2(d[2])}-${pad2(d[3])}` : null;
}

// Whole amounts with thousands commas ("-1,234") in s[a, b), as the export writes them, without a
// regular expression; null for anything else.
function plainAmount(s, a, b) {
  const minus = s.charCodeAt(a) === 45;
  let i = minus ? a + 1 : a;
  if (i >= b) return null;
  let v = 0;
  for (; i < b; i++) {
    const c = s.charCodeAt(i);
    if (c >= 48 && c <= 57) v = v * 10 + (c - 48);
    else if (c !== 44) return null;
  }
  return v > Number.MAX_SAFE_INTEGER ? null : minus ? -v : v;
}

// The signed amount of a cell such as "-1,234" or "1,234円"; 0 for an empty cell, NaN for text.
export function mfAmount(cell) {
  const plain = plainAmount(cell, 0, cell.length);
  if (plain !== null) return plain;
  const s = cell.replace(AMOUNT_JUNK, '');
  if (s === '') return 0;
  return NUMBER_RE.test(s) ? Number(s) : NaN;
}

export function mfCleanId(cell) {
  return (ID_OK.test(cell) ? cell : cell.replace(MF_ID_JUNK, '')).slice(0, 60);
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

// A located field takes the quick readings in place; they accept no blank, so need no trim.
const located = (r, k) => k >= 0 && k < r.n && r.own[k] === null;

// Dates repeat: each day's text is made once per file.
function dateAt(text, r, k, days) {
  const v = located(r, k) ? plainDate(text, r.from[k], r.to[k]) : -1;
  if (v < 0) return mfDate(cellOf(text, r, k));
  let d = days.get(v);
  if (d === undefined) days.set(v, (d = dateText(v)));
  return d;
}

function amountAt(text, r, k) {
  const v = located(r, k) ? plainAmount(text, r.from[k], r.to[k]) : null;
  return v !== null ? v : mfAmount(cellOf(text, r, k));
}

// One file's text: { error } or { rows, skipped }. Rows keep file order; rows above the header
// are ignored.
export function mfReadText(text, name) {
  let seen = false;
  let col = null;
  // Household books repeat their shops and categories: each text is guessed once.
  const guessed = new Map();
  const pool = new Map();
  const days = new Map();
  const shared = (k) => {
    const v = cellOf(text, r0, k);
    const got = pool.get(v);
    if (got !== undefined) return got;
    pool.set(v, v);
    return v;
  };
  let r0 = null;
  const out = [];
  let skipped = 0;
  eachRow(text, (r) => {
    seen = true;
    r0 = r;
    if (!col) {
      col = headerOf(fieldsOf(text, r));
      return;
    }
    if (cellIs(text, r, col.calc, '0') || cellIs(text, r, col.transfer, '1')) {
      skipped++;
      return;
    }
    const date = dateAt(text, r, col.date, days);
    const value = amountAt(text, r, col.amount);
    // An amount under half a yen would become an entry of 0 yen.
    const amount = Math.round(Math.abs(value));
    if (date == null || !Number.isFinite(value) || amount === 0) {
      skipped++;
      return;
    }
    const kind = value > 0 ? 'income' : 'expense';
    const ct = shared(col.ct);
    const l = shared(col.l);
    const m = shared(col.m);
    const acct = kind === 'expense' ? guessOnce(guessed, l, m, ct) : '';
    out.push({
      date,
      kind,
      amount,
      ct,
      l,
      m,
      memo: cellOf(text, r, col.memo),
      bank: shared(col.bank),
      mfId: mfCleanId(cellOf(text, r, col.id)),
      acct,
      biz: l.includes('事業') || l.includes('副業'),
    });
  });
  if (!seen) return { error: name + '：中身が空です' };
  if (!col) return { error: name + NOT_EXPORT };
  return { rows: out, skipped };
}
