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
// are taken as slices rather than character by character, which keeps 20 MiB files quick.
export function mfParseCSV(text) {
  const rows = [];
  const n = text.length;
  let row = [];
  let field = '';
  let start = 0;
  let i = 0;
  const endRow = () => {
    if (!blank(row)) rows.push(row);
    row = [];
  };
  while (i < n) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      field += text.slice(start, i);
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
    } else if (c === COMMA) {
      row.push(field + text.slice(start, i));
      field = '';
      start = ++i;
    } else if (c === LF || c === CR) {
      row.push(field + text.slice(start, i));
      field = '';
      endRow();
      i += c === CR && text.charCodeAt(i + 1) === LF ? 2 : 1;
      start = i;
    } else {
      i++;
    }
  }
  field += text.slice(start, n);
  if (field !== '' || row.length) {
    row.push(field);
    endRow();
  }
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

export function mfGuessAcct(l, m, ct) {
  const text = `${l} ${m} ${ct}`;
  for (const r of RULE_RES) if (r.re.test(text)) return r.acct;
  return MF_FALLBACK_ACCT;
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
  return cell.replace(MF_ID_JUNK, '').slice(0, 60);
}

// What drops a repeated row: the service's identifier, else the row's visible facts.
export function mfKey(r) {
  return r.mfId || `x${r.date}|${r.ct}|${r.kind}|${r.amount}`;
}

const NOT_EXPORT = '：マネーフォワード ME の家計簿の CSV ではないようです（「日付」「金額（円）」の列が見つかりません）';

function headerAt(rows) {
  for (let i = 0; i < rows.length; i++) {
    const names = rows[i].map(mfHead);
    if (names.includes(MF_COLS.date) && names.includes(MF_COLS.amount)) {
      const col = {};
      for (const [k, name] of Object.entries(MF_COLS)) col[k] = names.indexOf(name);
      return { at: i, col };
    }
  }
  return null;
}

// One file's text: { error } or { rows, skipped }. Rows keep file order.
export function mfReadText(text, name) {
  const rows = mfParseCSV(text);
  if (!rows.length) return { error: name + '：中身が空です' };
  const head = headerAt(rows);
  if (!head) return { error: name + NOT_EXPORT };
  const { col } = head;
  const out = [];
  let skipped = 0;
  for (let i = head.at + 1; i < rows.length; i++) {
    const row = rows[i];
    const cell = (k) => {
      const v = col[k] < 0 ? undefined : row[col[k]];
      return v === undefined ? '' : v.trim();
    };
    if (cell('calc') === '0' || cell('transfer') === '1') {
      skipped++;
      continue;
    }
    const date = mfDate(cell('date'));
    const value = mfAmount(cell('amount'));
    // An amount under half a yen would become an entry of 0 yen.
    const amount = Math.round(Math.abs(value));
    if (date == null || !Number.isFinite(value) || amount === 0) {
      skipped++;
      continue;
    }
    const kind = value > 0 ? 'income' : 'expense';
    const ct = cell('ct');
    const l = cell('l');
    const m = cell('m');
    out.push({
      date,
      kind,
      amount,
      ct,
      l,
      m,
      memo: cell('memo'),
      bank: cell('bank'),
      mfId: mfCleanId(cell('id')),
      acct: kind === 'expense' ? mfGuessAcct(l, m, ct) : '',
      biz: l.includes('事業') || l.includes('副業'),
    });
  }
  return { rows: out, skipped };
}
