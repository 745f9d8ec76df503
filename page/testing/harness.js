// End-to-end harness: opens the built page in headless Chromium exactly as the desktop host does
// (the host's bridge script with the store document in front, `tmrPost` bound to a fake host).
//
//   const h = await openPage({ store, now, fakeTimers, colorScheme, viewport, native, timezoneId });
//   h.page                      the Playwright page, started (first render done)
//   h.messages                  every bridge message, parsed, in order; a save's `data` is the
//                               document text put together from its parts (null when the host
//                               could not, and asked for the whole); "hold" messages left out
//   h.saves()                   parsed store documents of the "save" messages so far
//   await h.waitForSaves(n)     until n saves arrived and their callbacks ran; returns h.saves()
//   h.failNextSave(message)     the next save is answered with false (no message: none is passed)
//   h.refuseNextSave()          the next save is refused as the host refuses a text that is not a
//                               store document (false, its text, the save's id)
//   h.holdsParts(), h.forgetParts()  whether the fake host holds a save's parts; drop them
//   h.exportAnswer = false      later exports fail; 'cancel' gives no callback; default true
//   h.attachAnswer              what "attach" gets: a list of files, { error: 'text' }, or a
//                               function of the message giving either; default one invented file
//   h.verifyAnswer              what "verifyEvidence" gets; default nothing checked
//   h.hostAnswer                for the other messages: a function of the message giving the
//                               callbacks the host sends in answer, in order, each as
//                               [name, ...args]
//   await h.settled()           until every host answer queued so far has been evaluated
//   await h.reload()            restart the page (same store text, same storage), like a relaunch
//   peekTab(page, tab, sel, attr)  texts (or attr) of `sel` on another tab as it shows, the focus
//                               left alone
//   h.errors                    page errors and console errors seen so far
//   await h.close()             closes the context; throws when the page reported errors
//
// store: the store document (object, or null for a first start), or { raw: 'text' } for any
// document text. now: a date for the page's clock (fixed Date, real timers); with fakeTimers the
// timers are Playwright's fake ones as well (drive them with h.page.clock.runFor).
// timezoneId: the page's local time zone (the machine's when absent), e.g. 'Asia/Tokyo'.
// native: false opens the page without the bridge, as a browser would. url: another build of the
// page (the benchmark's).
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { storeHost } from './store-host.js';

// The host's text for a save that is not a store document.
const REFUSED_SAVE = '保存する内容が記録の形になっていなかったため、書き込みませんでした';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
export const PAGE_FILE = join(ROOT, 'build/page/index.html');
export const PAGE_URL = pathToFileURL(PAGE_FILE).href;
export const BRIDGE_FILE = join(ROOT, 'host/bridge/bridge.js');
export const TAB_KEY = 'tamarino-v1-tab';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The script the host registers: the document text, then the bridge body as the host reads it.
export function bridgeScript(storeText) {
  return 'window.__STORE__ = ' + storeText + ';\n' + readFileSync(BRIDGE_FILE, 'utf8');
}

// A file as the host would answer an attach: named by the entry's date, amount and party.
export function inventFile(msg, n = 1) {
  const day = String(msg.date).replaceAll('-', '');
  const name = `receipt-${n}.pdf`;
  return {
    path: `証憑/${String(msg.date).slice(0, 4)}/${day}_${msg.amount}_${msg.party}_${name}`,
    name,
    size: 1024 * n,
    sha256: n.toString(16).padStart(2, '0').repeat(32),
  };
}

// Runs in the page: how the embedding hands a host message to the bridge.
export function deliver(message) {
  window.dispatchEvent(new MessageEvent('tmr-message', { data: message }));
}

// Texts (or the attribute `attr`) of the elements matching `selector` on another tab as it shows
// when it is opened (a tab is drawn when shown), read without disturbing the one in use: both
// switches and the reading happen in one task, before any layout, so the focus stays where it is.
export function peekTab(page, tab, selector, attr) {
  return page.evaluate(
    ([tab, selector, attr]) => {
      const show = (t) => document.querySelector(`#tabs [data-tab="${t}"]`).click();
      const back = document.querySelector('#tabs [aria-selected="true"]').dataset.tab;
      show(tab);
      const got = [...document.querySelectorAll(selector)].map((el) => (attr ? el.getAttribute(attr) : el.textContent));
      show(back);
      return got;
    },
    [tab, selector, attr],
  );
}

let browser = null;

export async function launchBrowser() {
  if (!browser) {
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_ARGS,
    });
  }
  return browser;
}

export async function closeBrowser() {
  const b = browser;
  browser = null;
  if (b) await b.close();
}

function storeText(store) {
  if (store == null) return 'null';
  if (typeof store === 'object' && typeof store.raw === 'string') return store.raw;
  return JSON.stringify(store, null, 1);
}

export async function openPage({
  store = null,
  now,
  fakeTimers = false,
  native = true,
  colorScheme = 'light',
  viewport = { width: 1100, height: 900 },
  reducedMotion,
  timezoneId,
  url = PAGE_URL,
} = {}) {
  const b = await launchBrowser();
  const context = await b.newContext({ colorScheme, viewport, reducedMotion, timezoneId, locale: 'ja-JP' });
  const page = await context.newPage();
  const h = {
    context,
    page,
    messages: [],
    errors: [],
    exportAnswer: true,
    attachAnswer: undefined,
    attached: 0,
    verifyAnswer: { checked: 0, changed: [], missing: [] },
    hostAnswer: null,
    queue: Promise.resolve(),
    pendingFailures: [],
  };
  page.on('pageerror', (err) => h.errors.push(`pageerror: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') h.errors.push(`console: ${msg.text()}`);
  });

  // Answers travel as the host sends them: data handed to the bridge, which calls the callback.
  const answer = (callback, ...args) => {
    const message = JSON.stringify({ callback, args });
    h.queue = h.queue.then(() => page.evaluate(deliver, message)).catch(() => {});
  };
  const documentOf = storeHost();
  const receive = (text) => {
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      h.messages.push({ unparsed: text });
      return;
    }
    // A hold only hands over parts for later saves; tests see the saves, whole.
    const data = documentOf(msg);
    if (msg.op === 'hold') return;
    if (msg.op === 'save') msg.data = data;
    h.messages.push(msg);
    if (msg.op === 'save' && data === null) {
      answer('__nativeSaveWhole', msg.id);
    } else if (msg.op === 'save') {
      const fail = h.pendingFailures.shift();
      if (!fail) answer('__nativeSaved', true);
      else if (fail.refused) answer('__nativeSaved', false, REFUSED_SAVE, Array.isArray(msg.parts) ? msg.id : '');
      else if (fail.message === undefined) answer('__nativeSaved', false);
      else answer('__nativeSaved', false, fail.message);
    } else if (msg.op === 'export' && h.exportAnswer !== 'cancel') {
      answer('__nativeExported', Boolean(h.exportAnswer));
    } else if (msg.op === 'attach') {
      let a = typeof h.attachAnswer === 'function' ? h.attachAnswer(msg) : h.attachAnswer;
      a = a === undefined ? [inventFile(msg, ++h.attached)] : a;
      if (a && a.error !== undefined) answer('__nativeAttached', msg.req, null, a.error);
      else answer('__nativeAttached', msg.req, a);
    } else if (msg.op === 'verifyEvidence') {
      answer('__nativeVerified', h.verifyAnswer);
    } else if (h.hostAnswer) {
      for (const [callback, ...args] of h.hostAnswer(msg) || []) answer(callback, ...args);
    }
  };

  if (native) {
    await context.exposeBinding('tmrPost', (_source, text) => receive(text));
    await context.addInitScript({ content: bridgeScript(storeText(store)) });
  }
  if (now !== undefined) {
    const time = new Date(now);
    if (fakeTimers) {
      // Installed a minute early: the clock runs between the two calls, and pausing in its past fails.
      await page.clock.install({ time: new Date(time.getTime() - 60000) });
      await page.clock.pauseAt(time);
    } else {
      await page.clock.setFixedTime(time);
    }
  }

  const started = () =>
    page.waitForSelector(native ? '#year option' : '.refusal', { state: 'attached', timeout: 10000 });

  h.saves = () => h.messages.filter((m) => m.op === 'save' && m.data !== null).map((m) => JSON.parse(m.data));
  h.failNextSave = (message) => h.pendingFailures.push({ message });
  h.refuseNextSave = () => h.pendingFailures.push({ refused: true });
  h.holdsParts = () => documentOf.holding();
  h.forgetParts = () => documentOf.forget();
  h.settled = async () => {
    let q;
    do {
      q = h.queue;
      await q;
    } while (q !== h.queue);
  };
  h.waitForSaves = async (n, timeout = 5000) => {
    const until = Date.now() + timeout;
    while (h.saves().length < n) {
      if (Date.now() > until) throw new Error(`expected ${n} saves, got ${h.saves().length}`);
      await new Promise((r) => setTimeout(r, 10));
    }
    await h.settled();
    return h.saves();
  };
  h.reload = async () => {
    await page.reload();
    await started();
  };
  h.close = async () => {
    await h.settled();
    await context.close();
    if (h.errors.length) throw new Error('page reported errors:\n' + h.errors.join('\n'));
  };

  await page.goto(url);
  await started();
  return h;
}
