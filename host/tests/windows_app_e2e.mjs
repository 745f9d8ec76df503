// The Windows program itself under wine, with its own services and folders: it is started with no
// browser, the test opens open.html from the prefix's %LOCALAPPDATA%\Tamarino in Chromium, adds an
// entry, finds it in the prefix's Documents\タマリノデータ\records.json, reloads, and starts the
// program again to see the entry still there. A start whose page never comes ends by itself
// within a minute, and a second start meanwhile makes it wait anew.
//
//   TMR_WINDOWS_APP=build/windows/host/win32/tamarino.exe TMR_LOOPBACK_RUNNER=scripts/wine-run \
//     node --test host/tests/windows_app_e2e.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, sep } from 'node:path';
import { closeBrowser, launchBrowser } from '../../page/testing/harness.js';
import { addEntry, ledgerText, openRedirect, textOf, until } from './loopback_steps.mjs';

const APP = process.env.TMR_WINDOWS_APP;
const RUNNER = process.env.TMR_LOOPBACK_RUNNER;
const scratch = mkdtempSync(join(tmpdir(), 'tmr-winapp-'));
// A prefix of its own: wine links the user's Documents to $HOME, so HOME is scratch too.
const env = {
  ...process.env,
  HOME: join(scratch, 'home'),
  WINEPREFIX: join(scratch, 'prefix'),
  TAMARINO_BROWSER: 'none',
};
for (const name of Object.keys(env)) if (name.startsWith('XDG_')) delete env[name];

after(async () => {
  await closeBrowser();
  spawnSync('wineserver', ['-k'], { env });
  rmSync(scratch, { recursive: true, force: true });
});

function startApp() {
  const child = spawn(RUNNER, [APP], { env, stdio: 'inherit' });
  child.ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return child;
}

test('the Windows program under wine keeps an entry added in the browser', async () => {
  assert.ok(APP && RUNNER, 'TMR_WINDOWS_APP and TMR_LOOPBACK_RUNNER name the program and wine');
  mkdirSync(env.HOME);
  const made = spawnSync(RUNNER, ['cmd', '/c', 'exit'], { env, timeout: 180000 });
  assert.equal(made.status, 0, 'the scratch prefix is made');
  const users = join(env.WINEPREFIX, 'drive_c', 'users');
  const user = readdirSync(users).find((name) => name !== 'Public');
  const openFile = join(users, user, 'AppData', 'Local', 'Tamarino', 'open.html');
  const documents = join(users, user, 'Documents');
  assert.ok(realpathSync(documents).startsWith(scratch + sep), 'Documents stays in the scratch folder');
  const records = join(documents, 'タマリノデータ', 'records.json');

  const browser = await launchBrowser();
  let app = startApp();
  let win = await openRedirect(browser, openFile, null, 60000);
  assert.match(win.page.url(), /^http:\/\/127\.0\.0\.1:\d+\/$/);
  const origin = new URL(win.page.url()).origin;

  // The save's answer comes after the host has handed the saved document to later loads: a
  // reload before it could still get the document of the start.
  await win.page.evaluate(() => {
    const own = window.__nativeSaved;
    window.answers = [];
    window.__nativeSaved = (...args) => {
      window.answers.push(args);
      own(...args);
    };
  });
  await addEntry(win.page, 'Windows版で追加', 4200);
  await until(() => /"memo": "Windows版で追加"/.test(textOf(records)), 'the entry in records.json');
  await until(() => win.page.evaluate(() => window.answers.length > 0), 'the save callback');
  assert.deepEqual(await win.page.evaluate(() => window.answers), [[true]]);
  await win.page.reload();
  await win.page.waitForSelector('#year option', { state: 'attached' });
  await win.page.click('#tabs [data-tab="ledger"]');
  assert.match(await ledgerText(win.page), /Windows版で追加/);
  assert.deepEqual(win.errors, []);
  await win.context.close();
  assert.equal(await app.ended, 0, 'the program ends once its page is gone');

  const before = textOf(openFile);
  app = startApp();
  win = await openRedirect(browser, openFile, before);
  assert.equal(new URL(win.page.url()).origin, origin, 'the kept port');
  await win.page.click('#tabs [data-tab="ledger"]');
  assert.match(await ledgerText(win.page), /Windows版で追加/);
  assert.deepEqual(win.errors, []);
  await win.context.close();
  assert.equal(await app.ended, 0);
});

// No browser shows the page (TAMARINO_BROWSER=none opens nothing): the program must not stay on
// unseen, holding the next starts and the installer. A second start while no page came hands over
// to it, which writes a new launch address (the browser would be started again) and waits anew.
test('a start whose page never comes ends within a minute, counted again from a second start', async () => {
  const users = join(env.WINEPREFIX, 'drive_c', 'users');
  const user = readdirSync(users).find((name) => name !== 'Public');
  const openFile = join(users, user, 'AppData', 'Local', 'Tamarino', 'open.html');
  const before = textOf(openFile);
  const started = Date.now();
  const app = startApp();
  let endedAt = null;
  app.ended.then(() => (endedAt = Date.now()));
  await until(() => textOf(openFile) !== before, 'the first open.html', 60000);
  const first = textOf(openFile);
  await new Promise((r) => setTimeout(r, 20000));
  const second = startApp();
  assert.equal(await second.ended, 0, 'a second start hands over and ends');
  await until(() => textOf(openFile) !== first, 'a new launch address from the running copy', 20000);
  const reopened = Date.now();
  assert.equal(await app.ended, 0);
  assert.ok(endedAt - reopened >= 55000, `ended ${endedAt - reopened} ms after the second start`);
  assert.ok(endedAt - started < 150000, `ended ${endedAt - started} ms after its start`);
});
