// The real page on the loopback view, in Chromium as a user's browser would have it: the host is
// started with no browser, the test opens open.html, adds an entry, reloads, exports, sees a
// failed save, closes the window and starts the host again. A page of another origin tries to
// read the host's answers and open its bridge, to open the app in a window of its own and to
// plant a cookie of the session's name.
//
//   TMR_LOOPBACK_HOST=build/host/host/tests/loopback_host node --test host/tests/loopback_e2e.mjs
// With TMR_LOOPBACK_RUNNER=scripts/wine-run the host is the Windows build, run under wine.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closeBrowser, launchBrowser } from '../../page/testing/harness.js';
import { addEntry, ledgerText, openRedirect, textOf, until } from './loopback_steps.mjs';

const HOST = process.env.TMR_LOOPBACK_HOST;
const RUNNER = process.env.TMR_LOOPBACK_RUNNER;
const home = mkdtempSync(join(tmpdir(), 'tmr-loopback-'));
const cache = join(home, 'AppData', 'Local', 'Tamarino');
const openFile = join(cache, 'open.html');
const records = join(home, 'Documents', 'タマリノデータ', 'records.json');
// ASCII: wine reads the environment in the locale's code page.
const exported = join(home, 'export.csv');

after(async () => {
  await closeBrowser();
  rmSync(home, { recursive: true, force: true });
});

// The redirect file of the last start: a new start must write over it with a new token.
let lastOpen = null;

function startHost() {
  lastOpen = textOf(openFile);
  const child = spawn(RUNNER || HOST, RUNNER ? [HOST] : [], {
    env: { ...process.env, TMR_TEST_HOME: home, TMR_TEST_SAVE_AS: exported, TAMARINO_BROWSER: 'none' },
    stdio: 'inherit',
  });
  child.ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return child;
}

const openWindow = (browser) => openRedirect(browser, openFile, lastOpen);

test('the page in a browser through the loopback host: the main path', async () => {
  assert.ok(HOST, 'TMR_LOOPBACK_HOST names the host to start');
  const browser = await launchBrowser();
  let host = startHost();
  let win = await openWindow(browser);
  const { page } = win;

  // The launch address is only in the file, which only the user may read, and it is spent.
  const launch = readFileSync(openFile, 'utf8').match(/url=(http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64})"/)[1];
  // Under wine the file carries a Windows access list instead of these bits.
  if (!RUNNER) assert.equal(statSync(openFile).mode & 0o077, 0);
  const origin = new URL(launch).origin;
  assert.equal(page.url(), origin + '/', 'the token is gone from the address');
  assert.equal(await page.title(), 'タマリノ');
  assert.match(await page.getAttribute('link[rel="icon"]', 'href'), /^data:image\/png;base64,/);
  assert.equal((await fetch(launch)).status, 403, 'a used launch token');

  // The host's answers, as the bridge hands them to the page.
  await page.evaluate(() => {
    const own = window.__nativeSaved;
    window.answers = [];
    window.__nativeSaved = (...args) => {
      window.answers.push(args);
      own(...args);
    };
  });
  // The store goes into the served page as an inline script: a text that would end it comes back.
  await addEntry(page, 'ブラウザーで追加</script><!--', 3000);
  const saved = () => existsSync(records) && readFileSync(records, 'utf8');
  await until(() => /"memo": "ブラウザーで追加<\/script><!--"/.test(saved()), 'the entry in records.json');
  await until(() => page.evaluate(() => JSON.stringify(window.answers) === '[[true]]'), 'the save callback');

  await page.reload();
  await page.waitForSelector('#year option', { state: 'attached' });
  await page.click('#tabs [data-tab="ledger"]');
  assert.match(await ledgerText(page), /ブラウザーで追加<\/script><!--/);

  await page.click('#tabs [data-tab="report"]');
  await page.click('#dlCsv');
  // The file is there from its first byte on; the page hears of it once it is whole.
  await until(async () => (await page.textContent('#csvMsg')) === '書き出しました。', 'the export callback');
  assert.ok(existsSync(exported));
  const csv = readFileSync(exported);
  assert.deepEqual([...csv.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.match(csv.toString('utf8'), /ブラウザーで追加/);

  chmodSync(records, 0o444);
  await addEntry(page, '保存できない', 10);
  const notice = page.locator('#storeNotice');
  await until(() => notice.isVisible(), 'the store notice');
  assert.match(await notice.innerText(), /^記録をファイルに保存できませんでした（/);
  chmodSync(records, 0o644);
  await page.click('#tabs [data-tab="plan"]');
  assert.deepEqual(win.errors, []);

  // Closing the window ends the host.
  await win.context.close();
  assert.equal(await host.ended, 0);

  host = startHost();
  win = await openWindow(browser);
  assert.equal(new URL(win.page.url()).origin, origin, 'the same port, so the same storage');
  await win.page.click('#tabs [data-tab="ledger"]');
  assert.match(await ledgerText(win.page), /ブラウザーで追加/);
  assert.doesNotMatch(await ledgerText(win.page), /保存できない/);

  // Another origin's page: its requests carry the user's cookie, yet it reads nothing and gets no
  // bridge.
  const other = createServer((_, res) => res.end('<!doctype html><title>other</title>'));
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  const attacker = await win.context.newPage();
  await attacker.goto(`http://127.0.0.1:${other.address().port}/`);
  const tries = await attacker.evaluate(async (target) => {
    const read = await fetch(target + '/', { credentials: 'include' }).then(
      (r) => r.text().then(() => 'read'),
      () => 'refused',
    );
    const socket = await new Promise((resolve) => {
      const ws = new WebSocket(target.replace('http:', 'ws:') + '/bridge');
      ws.onopen = () => resolve('open');
      ws.onerror = () => resolve('refused');
    });
    return { read, socket };
  }, origin);
  assert.deepEqual(tries, { read: 'refused', socket: 'refused' });

  // Every other port of 127.0.0.1 is the same site to the browser, so the session cookie goes
  // along: such a page may open the app in a window of its own, which would take the bridge, and
  // may set a cookie of the same name (cookies ignore ports) that the bridge request sends first.
  const [popup] = await Promise.all([
    win.context.waitForEvent('page'),
    attacker.evaluate((target) => void window.open(target + '/'), origin),
  ]);
  await popup.waitForLoadState();
  assert.match(await popup.textContent('body'), /このアドレスは開けません/);
  await popup.close();
  assert.ok(!(await win.page.locator('#storeNotice').isVisible()), 'the window keeps its bridge');
  await attacker.evaluate((name) => {
    document.cookie = `${name}=junk; path=/bridge; max-age=31536000`;
  }, 'tamarino-' + new URL(origin).port);
  await win.page.reload();
  await win.page.waitForSelector('#year option', { state: 'attached' });
  await addEntry(win.page, '別ポートのページの後で', 20);
  await until(() => /"memo": "別ポートのページの後で"/.test(saved()), 'a save after the foreign cookie');
  other.close();

  assert.deepEqual(win.errors, []);
  await win.context.close();
  assert.equal(await host.ended, 0);
});
