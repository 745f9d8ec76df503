// Bookkeeping vocabulary: income and expense sources, accounts, customer types, currencies,
// the user's additions to those lists, and the lookups that read an entry through them.
import { S } from '../foundation/state.js';
import { isAsset } from './depreciation.js';
import { CUR } from '../foundation/currencies.js';

export { CUR };

const own = (o, k) => o != null && typeof o === 'object' && Object.hasOwn(o, k);

export const DEFAULT_SRC_TYPE = {
  'ゲーム・アプリ販売（itch.ioなど）': 'overseas',
  '投げ銭・支援（Ko-fiなど）': 'consumer',
  '広告収入（AdSenseなど）': 'overseas',
  'コンテンツ販売（noteなど）': 'consumer',
  'アフィリエイト': 'b2b',
  '制作・コンサルの報酬': 'b2b',
  'その他の収入': 'consumer',
};

export const DEFAULT_ACCT = {
  'ドメイン・サーバー': '通信費',
  'AIツール利用料': '通信費',
  'ソフト・素材': '消耗品費',
  'パソコン・機材': '消耗品費',
  '書籍・資料': '新聞図書費',
  '通信費': '通信費',
  '交通費': '旅費交通費',
  '外注費': '外注工賃',
  'その他の経費': '雑費',
};

export const SOURCES = {
  income: Object.keys(DEFAULT_SRC_TYPE),
  expense: Object.keys(DEFAULT_ACCT),
};

export const ACCOUNTS = [
  '通信費', '消耗品費', '新聞図書費', '支払手数料', '広告宣伝費', '旅費交通費', '外注工賃',
  '減価償却費', '地代家賃', '水道光熱費', '接待交際費', '租税公課', '雑費',
];

export const DEP_ACCT = '減価償却費';
export const FALLBACK_ACCT = '雑費';
export const FALLBACK_SRC_TYPE = 'consumer';

export const SRC_TYPES = {
  overseas: '海外の運営会社（日本の消費税の対象外が一般的）',
  consumer: '国内の個人（消費者）',
  b2b: '国内の会社・事業者',
};

export function isFx(e) {
  return !!e && typeof e.currency === 'string' && own(CUR, e.currency) && e.currency !== 'JPY';
}

// Formatters by decimals, each made once (toLocaleString makes one at every call).
const fxFormats = new Map();
function fxFormat(dec) {
  let f = fxFormats.get(dec);
  if (!f) fxFormats.set(dec, (f = new Intl.NumberFormat('ja-JP', { minimumFractionDigits: dec, maximumFractionDigits: dec })));
  return f;
}

// How a foreign entry's yen amount came about, e.g. "$42.00 × 149.1円".
export function fxText(e) {
  const c = CUR[e.currency];
  const n = typeof e.foreign === 'number' && Number.isFinite(e.foreign) ? e.foreign : 0;
  const figure = fxFormat(c.dec).format(n);
  // The yuan sign is a word, so it follows the number; the other symbols lead.
  const amount = c.sym === '元' ? `${figure} 元` : `${c.sym}${figure}`;
  const rate = e.fx == null || e.fx === '' ? '' : String(e.fx);
  return `${amount} × ${rate}${c.per > 1 ? `円（${c.per}${c.unit}あたり）` : '円'}`;
}

// The user's stored choice wins over the built-in default; an unknown stored value is ignored
// so the income still lands in one of the three buckets.
export function srcType(src) {
  const stored = S.settings && S.settings.srcType;
  if (own(stored, src) && own(SRC_TYPES, stored[src])) return stored[src];
  if (own(DEFAULT_SRC_TYPE, src)) return DEFAULT_SRC_TYPE[src];
  return FALLBACK_SRC_TYPE;
}

export function acctOf(e) {
  if (e && typeof e.account === 'string' && e.account !== '') return e.account;
  if (e && own(DEFAULT_ACCT, e.source)) return DEFAULT_ACCT[e.source];
  return FALLBACK_ACCT;
}

// Depreciable assets are booked as depreciation whatever account the entry names.
export function expAcct(e) {
  return isAsset(e) ? DEP_ACCT : acctOf(e);
}

export function cust() {
  const s = S.settings;
  const c = s.custom;
  if (c == null || typeof c !== 'object' || Array.isArray(c)) {
    s.custom = { income: [], expense: [], accounts: [], acctMap: {} };
  }
  return s.custom;
}

const added = (list) => (Array.isArray(list) ? list : []);

export function srcList(kind) {
  if (kind !== 'income' && kind !== 'expense') return [];
  return [...SOURCES[kind], ...added(cust()[kind])];
}

export function acctList() {
  return [...ACCOUNTS, ...added(cust().accounts)];
}

// Built-in default first: a mapping stored for a built-in source has no effect.
export function defaultAcct(src) {
  if (own(DEFAULT_ACCT, src)) return DEFAULT_ACCT[src];
  const map = cust().acctMap;
  if (own(map, src) && typeof map[src] === 'string' && map[src] !== '') return map[src];
  return FALLBACK_ACCT;
}
