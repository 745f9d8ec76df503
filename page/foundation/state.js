// Page state and the storage client: loading the injected document and merging its settings,
// sending the whole document to the host after every change, the store notice, and the host's
// callbacks.
import { defaultSettings, readStored } from './document.js';
import { $ } from './format.js';
import { saveMessage, partsLost, cacheEntryTexts } from './save-message.js';
import { noteChange, entryById, onlyEntryWithId } from './entry-change.js';

// The one object that holds the store document (entries, settings) and the choices of the moment.
export const S = {
  entries: [],
  settings: defaultSettings(),
  year: null,
  tab: 'judge',
  kind: 'income',
  editing: null,
  acctTouched: false,
};

export const LS_KEY = 'tamarino-v1';

// Sample mode: while the store holds no entry, the screens show sample entries instead.
export function isDemo() {
  return S.entries.length === 0;
}

// The shell sits above every screen and this client, so it hands over at start-up what they
// call on it: render, tab switching and the screens' shared hooks.
const shell = { render() {}, gotoTab() {}, screenHook() {} };

export function setShell(fns) {
  Object.assign(shell, fns);
}

export const rerender = () => shell.render();
export const gotoTab = (tab) => shell.gotoTab(tab);
export const screenHook = (name, ...args) => shell.screenHook(name, ...args);

function postBox() {
  try {
    return window.webkit.messageHandlers.store;
  } catch {
    return undefined;
  }
}

// Whether the bridge script ran before this one: only then can anything be saved.
export const NATIVE = !!postBox();

// `message`: an object, or its JSON text (the bridge passes a text on as it is).
export function post(message) {
  try {
    window.webkit.messageHandlers.store.postMessage(message);
    return true;
  } catch {
    return false;
  }
}

// A storage message that renders leave alone until it is replaced or a save succeeds.
export function showStore(text) {
  const el = $('storeNotice');
  if (!el) return;
  el.dataset.fixed = '1';
  el.textContent = text;
  el.hidden = !text;
}

const UNREADABLE_NOTICE =
  '記録ファイルの一部がこのアプリの形式と違っていたため、読み取れた記録だけを表示しています。' +
  '読み取れなかった部分は消さずに、記録ファイルの「unreadable」という項目に残してあります。';

// Adds to what earlier loads set aside; a path seen before gets a numbered twin.
function setAside(parts) {
  const kept = S.settings.unreadable;
  const isMap = kept && typeof kept === 'object' && !Array.isArray(kept);
  const all = isMap ? { ...kept } : kept === undefined ? {} : { 'settings.unreadable': kept };
  for (const [path, v] of Object.entries(parts)) {
    let key = path;
    for (let n = 2; Object.hasOwn(all, key); n++) key = `${path} (${n})`;
    all[key] = v;
  }
  S.settings.unreadable = all;
}

// Takes the document the host injected. Its entries are trusted as they are; parts of another
// shape are kept aside in the settings, so the next save does not lose them.
export function lsLoad() {
  const doc = window.__STORE__;
  if (!doc) return;
  try {
    const got = readStored(doc);
    S.entries = got.entries;
    mergeSettings(got.settings);
    if (got.unreadable) {
      setAside(got.unreadable);
      showStore(UNREADABLE_NOTICE);
    }
  } catch {
    /* what was assigned before the failure stays */
  }
}

export function storeDocument() {
  return { app: 'tamarino', version: 2, savedAt: new Date().toISOString(), entries: S.entries, settings: S.settings };
}

let savesSent = 0;

// Sends the document (the parts the host does not hold yet); the host answers later through
// __nativeSaved.
export function lsSave() {
  const message = saveMessage(storeDocument());
  savesSent++;
  if (!post(message.text)) return false;
  message.sent();
  return true;
}

// While the user reads the first screen: the entries' texts are made, and the host is handed the
// document's parts without writing them, so the first save is as quick as the next ones. The
// parts go a few thousand entries a message, each naming the ones before, so that no single
// message holds up the page or the window (ten megabytes at once took both ~50-100 ms).
const HOLD_STEP = 2048;
export function prepareSaves(step = HOLD_STEP) {
  const entries = S.entries;
  const before = savesSent;
  const hold = (count) => {
    // A save made meanwhile carries every part itself.
    if (savesSent !== before || S.entries !== entries) return;
    const n = Math.min(count, entries.length);
    const message = saveMessage({ ...storeDocument(), entries: entries.slice(0, n) }, 'hold');
    if (!post(message.text)) return;
    message.sent();
    if (n < entries.length) setTimeout(() => hold(n + step), 0);
  };
  cacheEntryTexts(entries, 500, () => hold(step));
}

// The host no longer held the parts a save named; it wrote nothing, so the document goes whole.
export function __nativeSaveWhole(id) {
  if (partsLost(id)) lsSave();
}

// The loaded settings over those in use. Copies are one level deep.
export function mergeSettings(s) {
  s = s || {};
  const cur = S.settings;
  const m = { ...cur, ...s };
  m.q = { ...cur.q, ...s.q };
  m.done = { ...s.done };
  m.years = { ...s.years };
  m.srcType = { ...s.srcType };
  m.pfRates = { ...s.pfRates };
  m.pfSource = { ...s.pfSource };
  const c = s.custom || {};
  m.custom = {
    income: c.income ? c.income.slice() : [],
    expense: c.expense ? c.expense.slice() : [],
    accounts: c.accounts ? c.accounts.slice() : [],
    acctMap: { ...c.acctMap },
  };
  const p = s.plan || {};
  m.plan = { ...cur.plan, ...p, proj: { ...p.proj }, eval: { ...p.eval } };
  // Older documents kept one invoice answer for all years: it now belongs to the year of the move.
  if (s.q && s.q.invoice) {
    const y = String(new Date().getFullYear());
    m.years[y] = { ...m.years[y], invoice: true };
    delete m.q.invoice;
  }
  S.settings = m;
}


const SETTINGS_DELAY = 300;
let settingsTimer = null;

export function saveSettings() {
  clearTimeout(settingsTimer);
  settingsTimer = setTimeout(() => {
    settingsTimer = null;
    lsSave();
  }, SETTINGS_DELAY);
}

const WRITE_FAILED = '保存先に書き込めません';

// Sends the entries with one change; a change the post box refuses is undone, so the page never
// shows (or later saves) what the user was told was not saved. at, end, added: the change, when
// known (the run before[at, end) replaced by `added`).
function commit(entries, at, end, added) {
  const before = S.entries;
  if (added) noteChange(before, entries, at, end, added);
  S.entries = entries;
  if (!lsSave()) {
    S.entries = before;
    throw Object.assign(new Error(WRITE_FAILED), { code: WRITE_FAILED });
  }
  rerender();
}

// Replaces the first entry with the same id, or appends it.
export async function saveEntry(e) {
  const list = S.entries;
  const stored = entryById(list, e.id);
  const i = stored ? list.indexOf(stored) : list.length;
  commit(stored ? list.with(i, e) : [...list, e], i, stored ? i + 1 : i, [e]);
}

// Removes every entry with the id.
export async function deleteEntry(id) {
  const list = S.entries;
  const only = onlyEntryWithId(list, id);
  if (!only) return commit(list.filter((x) => x.id !== id));
  const i = list.indexOf(only);
  commit(list.toSpliced(i, 1), i, i + 1, []);
}

const REFUSED_ADVICE = 'ファイルは前に保存した内容のままです。タマリノを開き直してから、もう一度入力してください。';

// The data folder as the host names it (「/home/…/タマリノデータ」), or where it is by default.
export function dataFolderName() {
  const folder = typeof window === 'undefined' ? null : window.__TMR_DATA_FOLDER;
  return typeof folder === 'string' && folder ? `「${folder}」` : '「ドキュメント」の「タマリノデータ」';
}

const SAVE_ADVICE = {
  windows:
    'アプリを置いたフォルダに書き込めるか（「Program Files」などに置いていないか）、ウイルス対策ソフトが保存を止めていないかを確認してください。',
  get other() {
    return `${dataFolderName()}フォルダに書き込めるか、ディスクの空きが足りているかを確認してください。`;
  },
};

// refusedId: present when the host refused the text itself (not a store document) and wrote
// nothing; it is the refused save's id. Parts put together wrongly go again whole, once; a whole
// text refused is a fault of the page, where the folder advice would mislead.
export function __nativeSaved(ok, message, refusedId) {
  const el = $('storeNotice');
  if (ok) {
    if (el && el.dataset.err) {
      delete el.dataset.err;
      delete el.dataset.fixed;
      el.hidden = true;
    }
    return;
  }
  const refused = typeof refusedId === 'string';
  if (refused && partsLost(refusedId) && lsSave()) return;
  const reason = '記録をファイルに保存できませんでした（' + (message ? String(message) : '不明なエラー') + '）。';
  const advice = refused ? REFUSED_ADVICE : SAVE_ADVICE[window.__TMR_PLATFORM] || SAVE_ADVICE.other;
  showStore(reason + advice);
  if (el) el.dataset.err = '1';
}

