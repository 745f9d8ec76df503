// A tab is drawn when it is shown: for each tab, the data changes while it is hidden, and on show
// it holds what a fresh start with the same data shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const NOW = '2026-06-01T09:00:00';
const entry = (id, date, kind, amount, extra = {}) => ({
  id, date, kind, source: kind === 'income' ? 'アフィリエイト' : 'ドメイン・サーバー', memo: id, currency: 'JPY', foreign: null,
  fx: null, amount, ratio: 100, withholding: 0, evidence: '', ...(kind === 'expense' ? { account: '通信費' } : {}), ...extra,
});
const doc = (entries) => ({
  app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries,
  settings: { years: { 2026: { mode: 'white' } }, bizList: ['ゲーム'] },
});
// A return is needed from the start, so every tab, the filing guide's included, is there.
const BASE = doc([entry('a', '2026-03-01', 'income', 300000), entry('b', '2026-04-01', 'expense', 12000, { biz: 'ゲーム' })]);
// What a restore brings in: other entries, one with a business the list lacks.
const RESTORED = doc([entry('r1', '2026-02-10', 'income', 480000, { biz: '執筆' }), entry('r2', '2026-08-31', 'expense', 150000)]);

// The panel's markup with the values of its controls.
const panel = (page, tab) =>
  page.$eval(`#tab-${tab}`, (p) => [
    p.innerHTML,
    [...p.querySelectorAll('input, select, textarea')].map((c) => `${c.id}=${c.type === 'checkbox' ? c.checked : c.value}`),
  ]);
// What sits outside the tabs, drawn at every render whatever tab is on show.
const outside = (page) =>
  page.evaluate(() => ['todoBadge', 'fileTabBtn', 'demoNotice', 'storeNotice'].map((id) => {
    const el = document.getElementById(id);
    return `${id}:${el.hidden ? 'hidden' : el.textContent}`;
  }));
const show = (page, tab) => page.click(`#tabs [data-tab="${tab}"]`);

// The change made on another tab, one this tab shows: an entry through the form, the year's mode
// or invoice registration on the plan tab, or a backup restored.
async function change(page, tab) {
  if (tab === 'todo' || tab === 'file') {
    await show(page, 'plan');
    if (tab === 'todo') await page.click('#modes [data-mode="blue"]');
    else await page.check('#invReg');
    return;
  }
  if (tab === 'ledger') {
    await show(page, 'setup');
    await page.setInputFiles('#importFile', { name: 'b.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(RESTORED)) });
    await page.click('#doImport');
    return;
  }
  await show(page, 'ledger');
  await page.fill('#eDate', '2026-05-20');
  await page.fill('#eAmt', '250000');
  await page.click('#saveBtn');
}

export default function () {
  for (const tab of ['judge', 'todo', 'ledger', 'plan', 'report', 'file', 'setup']) {
    test(`${tab}: drawn when shown after a change made elsewhere, it equals a fresh start's`, async () => {
      const h = await openPage({ store: BASE, now: NOW });
      await show(h.page, tab);
      const before = await panel(h.page, tab);
      await change(h.page, tab);
      const [saved] = (await h.waitForSaves(1)).slice(-1);
      const aside = await outside(h.page);
      await show(h.page, tab);
      const late = await panel(h.page, tab);
      await h.close();

      const fresh = await openPage({ store: saved, now: NOW });
      await show(fresh.page, tab);
      const once = await panel(fresh.page, tab);
      const freshAside = await outside(fresh.page);
      await fresh.close();
      assert.notDeepEqual(late, before, 'the change shows on this tab');
      assert.deepEqual(late, once);
      assert.deepEqual(aside, freshAside, 'badge, tab button and notices follow at once');
    });
  }
}
