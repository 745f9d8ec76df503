// The store document's shape: the default settings and year settings, and the cleaning that
// every entry and settings object from outside goes through. Pure: it knows no page state.
import { CUR } from './currencies.js';

export function defaultSettings() {
  return {
    q: { yearEnd: true, multiSal: false, otherFiling: false, furusato: false, itch: false },
    done: {},
    city: '',
    years: {},
    srcType: {},
    pfRates: {},
    pfSource: {},
    plan: { salary: null, softCost: 0, proj: {}, eval: {} },
    custom: { income: [], expense: [], accounts: [], acctMap: {} },
  };
}

export function ycDefaults() {
  return { mode: 'zatsu', blue: 65, kaigyo: '', kaigyoDone: false, applied: false, invoice: false, invoiceFrom: '' };
}

export function isObj(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

const MAX_AMOUNT = 100000000000;
const ID_RE = /^[A-Za-z0-9_-]{1,40}$/;
const MF_ID_RE = /^[A-Za-z0-9_-]{1,60}$/;
// A sales report's platform and the key of the row or month an entry came from.
const PF_RE = /^[a-z]{2,10}$/;
const PF_KEY_RE = /^[A-Za-z0-9._-]{1,80}$/;
const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
const ASSET_METHODS = ['teigaku', 'ikkatsu', 'shougaku'];
export const EVIDENCE_FOLDER = '証憑';
const SHA256_RE = /^[0-9a-fA-F]{64}$/;

const text = (v, n) => (typeof v === 'string' ? v.slice(0, n) : '');
// null, absent or empty text: no number; otherwise a finite number or no number.
function number(v) {
  if (v == null || v === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}
const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));
const textForm = (v) => (typeof v === 'string' || typeof v === 'number' ? String(v) : null);

export function newId() {
  return 'e' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
}

// A day past the end of its month (2026-02-30) is kept, as the date field of the form allows it.
function cleanDate(v) {
  const d = text(v, 10);
  const m = DATE_RE.exec(d);
  if (!m) return null;
  const month = Number(m[2]);
  const day = Number(m[3]);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? d : null;
}

// Whether cleanEntry keeps an entry from outside: a usable date, kind and amount. Counting with it
// costs far less than cleaning, which matters when a large backup is only being looked at.
export function keepsEntry(v) {
  if (!isObj(v) || cleanDate(v.date) == null) return false;
  if (v.kind !== 'income' && v.kind !== 'expense') return false;
  const amount = number(v.amount);
  return amount != null && amount >= 0 && amount <= MAX_AMOUNT;
}

// An entry from outside (backup, import) in the stored shape, or null when it cannot be kept.
export function cleanEntry(v) {
  if (!keepsEntry(v)) return null;
  const date = cleanDate(v.date);
  const amount = number(v.amount);

  const fx = typeof v.currency === 'string' && v.currency !== 'JPY' && Object.hasOwn(CUR, v.currency);
  const id = textForm(v.id);
  const ratio = number(v.ratio);
  const wh = number(v.withholding);
  const e = {
    id: id != null && ID_RE.test(id) ? id : newId(),
    date,
    kind: v.kind,
    source: text(v.source, 60),
    memo: text(v.memo, 200),
    currency: fx ? v.currency : 'JPY',
    foreign: fx ? number(v.foreign) : null,
    fx: fx ? number(v.fx) : null,
    amount: Math.round(amount),
    ratio: ratio == null ? 100 : clamp(Math.round(ratio), 0, 100),
    withholding: wh == null ? 0 : Math.max(0, Math.round(wh)),
    evidence: text(v.evidence, 200),
  };
  const biz = text(v.biz, 30);
  if (biz) e.biz = biz;
  if (e.kind === 'expense') {
    const account = text(v.account, 30);
    if (account) e.account = account;
    if (isObj(v.asset) && ASSET_METHODS.includes(v.asset.method)) {
      // Rounded before the zero test, as the schedule reads it: a life of 0.3 counts as 4.
      const life = Math.round(number(v.asset.life) ?? 0);
      e.asset = { method: v.asset.method, life: life ? clamp(life, 2, 50) : 4 };
    }
  }
  // The consumption tax's exceptions: the reduced rate, and a purchase from an unregistered seller.
  if (number(v.taxRate) === 8) e.taxRate = 8;
  if (e.kind === 'expense' && v.sellerRegistered === false) e.sellerRegistered = false;
  if (typeof v.updatedAt === 'string') e.updatedAt = v.updatedAt.slice(0, 30);
  const mfId = textForm(v.mfId);
  if (mfId != null && MF_ID_RE.test(mfId)) e.mfId = mfId;
  if (typeof v.pf === 'string' && PF_RE.test(v.pf) && typeof v.pfKey === 'string' && PF_KEY_RE.test(v.pfKey)) {
    e.pf = v.pf;
    e.pfKey = v.pfKey;
  }
  const files = cleanFiles(v.files);
  if (files.length) e.files = files;
  return e;
}

// A path the host gave for an evidence file: under the evidence folder, "/" separators, no empty,
// "." or ".." part. The host checks again before it touches the file.
export function isEvidencePath(p) {
  if (typeof p !== 'string' || p.includes('\\') || p.length > 1000) return false;
  const parts = p.split('/');
  return parts.length > 1 && parts[0] === EVIDENCE_FOLDER && parts.every((x) => x && x !== '.' && x !== '..');
}

function cleanFile(f) {
  if (!isObj(f) || !isEvidencePath(f.path) || typeof f.name !== 'string') return null;
  if (!Number.isInteger(f.size) || f.size < 0 || typeof f.sha256 !== 'string' || !SHA256_RE.test(f.sha256)) return null;
  return { path: f.path, name: f.name.slice(0, 255), size: f.size, sha256: f.sha256 };
}

// The evidence files of an entry; only well-formed items are kept.
export function cleanFiles(v) {
  return Array.isArray(v) ? v.map(cleanFile).filter(Boolean) : [];
}

const object = (v) => (isObj(v) ? v : {});
const list = (v) =>
  Array.isArray(v) ? v.filter((x) => typeof x === 'string').map((x) => x.slice(0, 30)).slice(0, 100) : [];

// The sales-report import's rates ("USD 2026-03": 149.1) and income source per platform.
const RATE_KEY_RE = /^[A-Z]{3} \d{4}-\d{2}$/;
const PF_LIMIT = 600;
function pfRates(v) {
  const out = {};
  for (const [k, r] of Object.entries(object(v)).slice(0, PF_LIMIT)) {
    if (RATE_KEY_RE.test(k) && typeof r === 'number' && Number.isFinite(r) && r > 0) out[k] = r;
  }
  return out;
}
function pfSource(v) {
  const out = {};
  for (const [k, s] of Object.entries(object(v)).slice(0, 20)) if (PF_RE.test(k) && typeof s === 'string' && s) out[k] = s.slice(0, 60);
  return out;
}

// Settings from outside, in the shape the merge expects; unknown keys are dropped.
export function cleanSettings(v) {
  if (!isObj(v)) return {};
  const years = {};
  for (const [k, y] of Object.entries(object(v.years))) if (/^\d{4}$/.test(k) && isObj(y)) years[k] = y;
  const plan = object(v.plan);
  const custom = object(v.custom);
  const out = {
    q: object(v.q),
    done: object(v.done),
    srcType: object(v.srcType),
    years,
    plan: { ...plan, proj: object(plan.proj), eval: object(plan.eval) },
    custom: {
      income: list(custom.income),
      expense: list(custom.expense),
      accounts: list(custom.accounts),
      acctMap: object(custom.acctMap),
    },
    bizList: list(v.bizList),
    pfRates: pfRates(v.pfRates),
    pfSource: pfSource(v.pfSource),
  };
  if (typeof v.city === 'string') out.city = v.city.slice(0, 40);
  if (typeof v.lastBackup === 'string') out.lastBackup = v.lastBackup.slice(0, 10);
  if (typeof v.lastFullBackup === 'string') out.lastFullBackup = v.lastFullBackup.slice(0, 30);
  return out;
}

// Members the merge reads as objects or lists; a loaded value of another type is set aside.
const SHAPE = [
  ['q', isObj],
  ['done', isObj],
  ['years', isObj],
  ['srcType', isObj],
  ['plan', isObj],
  ['plan.proj', isObj],
  ['plan.eval', isObj],
  ['custom', isObj],
  ['custom.income', Array.isArray],
  ['custom.expense', Array.isArray],
  ['custom.accounts', Array.isArray],
  ['custom.acctMap', isObj],
  ['bizList', Array.isArray],
  ['pfRates', isObj],
  ['pfSource', isObj],
];

// Splits a loaded document into what the page can use as it is and what it cannot: entries that
// are not objects, settings members of another type, or a document that is not an object at all.
// Usable parts are taken unchanged; `unreadable` maps a path to the original value, or is null.
export function readStored(doc) {
  const unreadable = {};
  const put = (path, v) => {
    unreadable[path] = v;
  };
  if (!isObj(doc)) {
    put('document', doc);
    return { entries: [], settings: undefined, unreadable };
  }
  let entries = [];
  if (Array.isArray(doc.entries)) {
    // The list as it came, unless something in it is set aside: no copy of ten years of entries.
    entries = doc.entries.every(isObj) ? doc.entries : doc.entries.filter(isObj);
    if (entries.length !== doc.entries.length) put('entries', doc.entries.filter((e) => !isObj(e)));
  } else if (doc.entries) {
    put('entries', doc.entries);
  }
  let settings;
  if (isObj(doc.settings)) {
    settings = { ...doc.settings };
    if (isObj(settings.plan)) settings.plan = { ...settings.plan };
    if (isObj(settings.custom)) settings.custom = { ...settings.custom };
    for (const [path, ok] of SHAPE) {
      const [a, b] = path.split('.');
      const parent = b ? settings[a] : settings;
      const key = b || a;
      if (!isObj(parent) || parent[key] == null || ok(parent[key])) continue;
      put('settings.' + path, parent[key]);
      delete parent[key];
    }
    if (isObj(settings.years)) {
      settings.years = { ...settings.years };
      for (const [y, v] of Object.entries(settings.years)) {
        if (v == null || isObj(v)) continue;
        put('settings.years.' + y, v);
        delete settings.years[y];
      }
    }
  } else if (doc.settings) {
    put('settings', doc.settings);
  }
  return { entries, settings, unreadable: Object.keys(unreadable).length ? unreadable : null };
}
