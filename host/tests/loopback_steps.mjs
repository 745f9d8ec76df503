// Steps shared by the browser end-to-end tests of the loopback view: waiting, opening the
// redirect file a host wrote, and adding an entry through the form.
import { existsSync, readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(check, what, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(50);
  }
}

export const textOf = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : null);

// Opens the redirect file once a start has written a new one over `before` (its last text).
export async function openRedirect(browser, openFile, before, ms = 20000) {
  await until(() => textOf(openFile) && textOf(openFile) !== before, 'a new open.html written', ms);
  const context = await browser.newContext({ locale: 'ja-JP' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && errors.push(`console: ${m.text()}`));
  await page.goto(pathToFileURL(openFile).href);
  await page.waitForSelector('#year option', { state: 'attached', timeout: 20000 });
  return { context, page, errors };
}

export const ledgerText = (page) =>
  page.evaluate(() => document.getElementById('ledgerBody').innerText);

export async function addEntry(page, memo, amount) {
  await page.click('#tabs [data-tab="ledger"]');
  await page.click('[data-kind="expense"]');
  const year = await page.inputValue('#year');
  await page.fill('#eDate', `${year}-03-04`);
  await page.selectOption('#eSource', 'AIツール利用料');
  await page.fill('#eMemo', memo);
  await page.fill('#eAmt', String(amount));
  await page.evaluate(() => document.getElementById('entryForm').requestSubmit());
}
