// Reading a household-account-book CSV export of マネーフォワード ME: bytes to text, text to rows,
// rows to import rows with an account guess. Pure functions; the preview lives in mfimport.js.

// Strict UTF-8, else Shift_JIS as the service writes it (that decoder never fails; it replaces).
// A leading byte-order mark is dropped.
export function mfDecode(bytes) {
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    text = new TextDecoder('shift_jis').decode(bytes);
  }
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

// A run of a field outside quotes, per separator.
const RUNS = { ',': /[^",\r\n]+/y, '\t': /[^"\t\r\n]+/y };

// All rows of the text, each as its fields. A quote opens a quoted part anywhere in a field and
// "" inside one is a literal quote; separators (a comma, or a tab) and line ends (LF, CR, CRLF)
// count only outside quotes. Rows whose fields are all blank are dropped. A text that ends inside
// quotes (a file cut short) gives rows marked `unclosed`.
export function mfParseCSV(text, sep = ',') {
  const RUN = RUNS[sep];
  const rows = [];
  let unclosed = false;
  let row = [];
  let field = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '"') {
      for (i++; ; ) {
        const q = text.indexOf('"', i);
        if (q < 0) {
          field += text.slice(i);
          i = text.length;
          unclosed = true;
          break;
        }
        field += text.slice(i, q);
        i = q + 1;
        if (text[i] !== '"') break;
        field += '"';
        i++;
      }
    } else if (c === sep) {
      row.push(field);
      field = '';
      i++;
    } else if (c === '\n' || c === '\r') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      i += c === '\r' && text[i + 1] === '\n' ? 2 : 1;
    } else {
      RUN.lastIndex = i;
      RUN.test(text);
      field += text.slice(i, RUN.lastIndex);
      i = RUN.lastIndex;
    }
  }
  if (field !== '' || row.length) {
    row.push(field);
    rows.push(row);
  }
  const kept = rows.filter((r) => r.some((f) => f.trim() !== ''));
  if (unclosed) Object.defineProperty(kept, 'unclosed', { value: true });
  return kept;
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
const ID_MAX = 60;
const pad2 = (s) => (s.length === 1 ? '0' + s : s);

// YYYY-MM-DD from 2026/1/5, 2026-01-05 or 2026.1.5 with anything after; null otherwise.
export function mfDate(cell) {
  const d = DATE_RE.exec(cell);
  return d ? `${d[1]}-${pad2(d[2])}-${pad2(d[3])}` : null;
}

// The signed amount of a cell such as "-1,234" or "1,234円"; 0 for an empty cell, NaN for text.
export function mfAmount(cell) {
  const s = cell.replace(AMOUNT_JUNK, '');
  if (s === '') return 0;
  return NUMBER_RE.test(s) ? Number(s) : NaN;
}

export function mfCleanId(cell) {
  return cell.replace(MF_ID_JUNK, '').slice(0, ID_MAX);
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

// One file's text: { error } or { rows, skipped }. Rows keep file order; rows above the header
// are ignored.
export function mfReadText(text, name) {
  const rows = mfParseCSV(text);
  if (!rows.length) return { error: name + '：中身が空です' };
  const at = rows.findIndex(headerOf);
  if (at < 0) return { error: name + NOT_EXPORT };
  const col = headerOf(rows[at]);
  const out = [];
  let skipped = 0;
  for (const row of rows.slice(at + 1)) {
    const cell = (k) => (k >= 0 && k < row.length ? row[k].trim() : '');
    if (cell(col.calc) === '0' || cell(col.transfer) === '1') {
      skipped++;
      continue;
    }
    const date = mfDate(cell(col.date));
    const value = mfAmount(cell(col.amount));
    // An amount under half a yen would become an entry of 0 yen.
    const amount = Math.round(Math.abs(value));
    if (date == null || !Number.isFinite(value) || amount === 0) {
      skipped++;
      continue;
    }
    const kind = value > 0 ? 'income' : 'expense';
    const [ct, l, m] = [cell(col.ct), cell(col.l), cell(col.m)];
    out.push({
      date,
      kind,
      amount,
      ct,
      l,
      m,
      memo: cell(col.memo),
      bank: cell(col.bank),
      mfId: mfCleanId(cell(col.id)),
      acct: kind === 'expense' ? mfGuessAcct(l, m, ct) : '',
      biz: l.includes('事業') || l.includes('副業'),
    });
  }
  return { rows: out, skipped };
}
