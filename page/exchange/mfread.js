// Reading a household-account-book CSV export of マネーフォワード ME: bytes to text, text to rows,
// rows to import rows with an account guess. Pure functions; the preview lives in mfimport.js.

const utf8 = () => new TextDecoder('utf-8', { fatal: true });
const sjis = () => new TextDecoder('shift_jis');

// Strict UTF-8 first; the service writes Shift_JIS, whose decoder never fails (it replaces).
export function mfDecode(bytes) {
  let text;
  try {
    text = utf8().decode(bytes);
  } catch {
    text = sjis().decode(bytes);
  }
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

const QUOTE = 34;
const COMMA = 44;
const LF = 10;
const CR = 13;

function blank(row) {
  for (const f of row) if (f.length && f.trim()) return false;
  return true;
}

// One pass with a single in-quotes state: a quote opens a quoted part anywhere in a field, "" inside
// it is a literal quote, and LF, CR or CRLF end a row outside quotes. Unquoted runs and quoted parts
// are taken as slices rather than character by character. Each row that is not blank is handed on
// as it ends, so a reader need not keep every row of a 20 MiB file alive at once.
function eachRow(text, onRow) {
  const n = text.length;
  let row = [];
  let field = '';
  let start = 0;
  let i = 0;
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
      row.push(i > start ? field + text.slice(start, i) : field);
      field = '';
      if (c === COMMA) {
        i++;
      } else {
        if (!blank(row)) onRow(row);
        row = [];
        i += c === CR && text.charCodeAt(i + 1) === LF ? 2 : 1;
      }
      start = i;
    } else {
      i++;
    }
  }
  if (n > start) field += text.slice(start, n);
  if (field !== '' || row.length) {
    row.push(field);
    if (!blank(row)) onRow(row);
  }
}

export function mfParseCSV(text) {
  const rows = [];
  eachRow(text, (row) => rows.push(row));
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

// YYYY/MM/DD as the export writes it, without a regular expression; null for any other form.
function plainDate(cell) {
  if (cell.length !== 10) return null;
  for (const k of [0, 1, 2, 3, 5, 6, 8, 9]) if (!isDigit(cell.charCodeAt(k))) return null;
  if (!isSep(cell.charCodeAt(4)) || !isSep(cell.charCodeAt(7))) return null;
  return cell.charCodeAt(4) === 45 && cell.charCodeAt(7) === 45
    ? cell
    : `${cell.slice(0, 4)}-${cell.slice(5, 7)}-${cell.slice(8, 10)}`;
}

// YYYY-MM-DD from 2026/1/5, 2026-01-05 or 2026.1.5 with anything after; null otherwise.
export function mfDate(cell) {
  const fast = plainDate(cell);
  if (fast !== null) return fast;
  const d = DATE_RE.exec(cell);
  return d ? `${d[1]}-${pad2(d[2])}-${pad2(d[3])}` : null;
}

// Whole amounts with thousands commas ("-1,234"), as the export writes them, without a regular
// expression; null for anything else.
function plainAmount(cell) {
  const n = cell.length;
  let i = cell.charCodeAt(0) === 45 ? 1 : 0;
  if (i === n) return null;
  let v = 0;
  for (; i < n; i++) {
    const c = cell.charCodeAt(i);
    if (c >= 48 && c <= 57) v = v * 10 + (c - 48);
    else if (c !== 44) return null;
  }
  return v > Number.MAX_SAFE_INTEGER ? null : cell.charCodeAt(0) === 45 ? -v : v;
}

// The signed amount of a cell such as "-1,234" or "1,234円"; 0 for an empty cell, NaN for text.
export function mfAmount(cell) {
  const plain = plainAmount(cell);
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

// A cell trimmed; a missing column or cell reads as empty.
const cellAt = (row, j) => {
  const v = j < 0 ? undefined : row[j];
  return v === undefined ? '' : v.trim();
};

// One file's text: { error } or { rows, skipped }. Rows keep file order; rows above the header
// are ignored.
export function mfReadText(text, name) {
  let seen = false;
  let col = null;
  // Household books repeat their shops and categories: each text is guessed once.
  const guessed = new Map();
  const out = [];
  let skipped = 0;
  eachRow(text, (row) => {
    seen = true;
    if (!col) {
      col = headerOf(row);
      return;
    }
    if (cellAt(row, col.calc) === '0' || cellAt(row, col.transfer) === '1') {
      skipped++;
      return;
    }
    const date = mfDate(cellAt(row, col.date));
    const value = mfAmount(cellAt(row, col.amount));
    // An amount under half a yen would become an entry of 0 yen.
    const amount = Math.round(Math.abs(value));
    if (date == null || !Number.isFinite(value) || amount === 0) {
      skipped++;
      return;
    }
    const kind = value > 0 ? 'income' : 'expense';
    const ct = cellAt(row, col.ct);
    const l = cellAt(row, col.l);
    const m = cellAt(row, col.m);
    const acct = kind === 'expense' ? guessOnce(guessed, l, m, ct) : '';
    out.push({
      date,
      kind,
      amount,
      ct,
      l,
      m,
      memo: cellAt(row, col.memo),
      bank: cellAt(row, col.bank),
      mfId: mfCleanId(cellAt(row, col.id)),
      acct,
      biz: l.includes('事業') || l.includes('副業'),
    });
  });
  if (!seen) return { error: name + '：中身が空です' };
  if (!col) return { error: name + NOT_EXPORT };
  return { rows: out, skipped };
}
