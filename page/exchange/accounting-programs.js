// The journal-import layouts of the accounting programs users move their books to, as data: the
// columns in order, the encoding, how a date, a closing entry and a tax class are written, the
// program's default account names and the limits of its import. A column's value is a field of
// the line record that accounting-file.js makes ('no', 'date', 'closing', 'debit', 'debitTax',
// 'debitInvoice', 'amount', 'credit', 'creditTax', 'creditInvoice', 'text'), '' for an empty
// cell, or '=' and a fixed text.
import { REDUCED_RATE } from '../tax/consumption-class.js';

const pct = (share) => Math.round(share * 100);

// The app's own accounts: every built-in expense account, and those the journal books itself.
const SAME = [
  '売上高', '事業主貸', '事業主借', '通信費', '消耗品費', '新聞図書費', '支払手数料', '広告宣伝費',
  '旅費交通費', '減価償却費', '地代家賃', '水道光熱費', '接待交際費', '租税公課', '雑費',
  '工具器具備品', '一括償却資産',
];
const same = (extra = {}) => Object.freeze({ ...Object.fromEntries(SAME.map((a) => [a, a])), ...extra });

export const PROGRAMS = Object.freeze({
  // 弥生インポート形式: support.yayoi-kk.co.jp「インポートできるデータの種類と記述形式」(page_id=18545,
  // 弥生会計・やよいの青色申告) and「弥生データのインポート」(faq page_id=27184, 弥生会計 オンライン・
  // やよいの青色申告 オンライン), read 2026-12-18. No header row; 摘要 64 half-width bytes; amounts
  // whole yen, 9 digits; account names 24 bytes; the online editions take at most 1,000 rows a file.
  yayoi: {
    label: '弥生の会計ソフト（弥生インポート形式）',
    program: '弥生',
    file: 'shiwake_yayoi',
    header: false,
    textMax: 64,
    accountMax: 24,
    maxAmount: 999999999,
    maxRows: 1000,
    closing: '本決',
    columns: [
      ['識別フラグ', '=2000'], ['伝票No.', ''], ['決算', 'closing'], ['取引日付', 'date'],
      ['借方勘定科目', 'debit'], ['借方補助科目', ''], ['借方部門', ''], ['借方税区分', 'debitTax'],
      ['借方金額', 'amount'], ['借方税金額', ''],
      ['貸方勘定科目', 'credit'], ['貸方補助科目', ''], ['貸方部門', ''], ['貸方税区分', 'creditTax'],
      ['貸方金額', 'amount'], ['貸方税金額', ''],
      ['摘要', 'text'], ['番号', ''], ['期日', ''], ['タイプ', '=0'], ['生成元', ''], ['仕訳メモ', ''],
      ['付箋1', '=0'], ['付箋2', '=0'], ['調整', '=no'],
    ],
    // 個人事業の標準の勘定科目 (やよいの青色申告).
    accounts: same({ 外注工賃: '外注工賃' }),
    // 税込経理: tax class, then 請求書区分 (適格, or 区分 and the deductible share).
    tax: {
      outside: '対象外',
      sale: (rate) => (rate === REDUCED_RATE ? '課税売上込軽減8%' : '課税売上込10%'),
      purchase: (rate, invoice) =>
        (rate === REDUCED_RATE ? '課対仕入込軽減8%' : '課対仕入込10%') +
        (invoice === 'none' ? '' : invoice === 'qualified' ? '適格' : `区分${pct(invoice)}%`),
    },
  },

  // freee会計「その他の会計ソフトから仕訳データを移行する」(support.freee.co.jp/hc/ja/articles/
  // 204847430) and its 決算整理仕訳 column, read 2026-12-18: a header row whose names the upload
  // matches, 決算整理仕訳 "1" on a closing entry, the same 伝票番号 on one date joining rows into
  // one entry (so every row has its own); at most 5,000 rows a file.
  freee: {
    label: 'freee会計',
    program: 'freee',
    file: 'shiwake_freee',
    header: true,
    maxRows: 5000,
    closing: '1',
    columns: [
      ['日付', 'date'], ['伝票番号', 'no'], ['決算整理仕訳', 'closing'],
      ['借方勘定科目', 'debit'], ['借方税区分', 'debitTax'], ['借方金額', 'amount'], ['借方税額', ''],
      ['貸方勘定科目', 'credit'], ['貸方税区分', 'creditTax'], ['貸方金額', 'amount'], ['貸方税額', ''],
      ['摘要', 'text'],
    ],
    // 個人事業主の初期の勘定科目: freee names 外注工賃 外注費.
    accounts: same({ 外注工賃: '外注費' }),
    tax: {
      outside: '対象外',
      sale: (rate) => (rate === REDUCED_RATE ? '課税売上8%（軽）' : '課税売上10%'),
      purchase: (rate, invoice) => {
        const r = rate === REDUCED_RATE ? '8%（軽）' : '10%';
        return typeof invoice === 'number' ? `課対仕入（控${pct(invoice)}）${r}` : `課対仕入${r}`;
      },
    },
  },

  // マネーフォワード クラウド会計・確定申告「仕訳帳のインポート」(biz.moneyforward.com/support/
  // tax-return/guide/import-books/ib01.html), read 2026-12-18: the sample format's header row
  // of columns A to AA kept as it is, 取引No numbered from 1 (one number, one entry), names of
  // accounts and tax classes exactly as registered; an empty インボイス column is taken as 適格.
  mf: {
    label: 'マネーフォワード クラウド会計・確定申告',
    program: 'マネーフォワード クラウド',
    file: 'shiwake_mf',
    header: true,
    closing: '',
    columns: [
      ['取引No', 'no'], ['取引日', 'date'],
      ['借方勘定科目', 'debit'], ['借方補助科目', ''], ['借方部門', ''], ['借方取引先', ''],
      ['借方税区分', 'debitTax'], ['借方インボイス', 'debitInvoice'], ['借方金額(円)', 'amount'], ['借方税額', ''],
      ['貸方勘定科目', 'credit'], ['貸方補助科目', ''], ['貸方部門', ''], ['貸方取引先', ''],
      ['貸方税区分', 'creditTax'], ['貸方インボイス', 'creditInvoice'], ['貸方金額(円)', 'amount'], ['貸方税額', ''],
      ['摘要', 'text'], ['仕訳メモ', ''], ['タグ', ''], ['MF仕訳タイプ', ''], ['決算整理仕訳', ''],
      ['作成日時', ''], ['作成者', ''], ['最終更新日時', ''], ['最終更新者', ''],
    ],
    // 個人事業主の初期の勘定科目.
    accounts: same({ 外注工賃: '外注工賃' }),
    tax: {
      outside: '対象外',
      sale: (rate) => (rate === REDUCED_RATE ? '課税売上 (軽)8%' : '課税売上 10%'),
      purchase: (rate) => (rate === REDUCED_RATE ? '課税仕入 (軽)8%' : '課税仕入 10%'),
      invoice: (invoice) => (typeof invoice === 'number' ? `${pct(invoice)}%控除` : ''),
    },
  },
});

export const PROGRAM_IDS = Object.keys(PROGRAMS);
