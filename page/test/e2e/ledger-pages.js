// The ledger of a heavy year in the built page: one page of rows at a time, every entry reachable
// with the pager and the keyboard, searches, counts and sums over the whole year, and the row of a
// saved entry on show.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, peekTab } from '../../testing/harness.js';
import { yearEntry } from '../../testing/heavy-year.js';

const N = 3000;
const PAGE = 30;
// One entry with a party of its own, for a search that finds one among 3,000.
const entry = (i) => (i === 7 ? { ...yearEntry(i), source: '唯一の取引先' } : yearEntry(i));
const ENTRIES = Array.from({ length: N }, (_, i) => entry(i));
const STORE = {
  app: 'tamarino', version: 2, savedAt: '2026-06-01T00:00:00.000Z',
  entries: [...ENTRIES, { ...entry(0), id: 'old', date: '2025-05-05' }],
  settings: {},
};
// Newest first; one day keeps the stored order.
const ORDER = [...ENTRIES].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0)).map((e) => e.id);
const yen = (n) => n.toLocaleString('ja-JP') + '円';

async function open() {
  const h = await openPage({ store: STORE, now: '2026-12-31T09:00:00' });
  await h.page.click('#tabs [data-tab="ledger"]');
  return h;
}

const ids = (page) => page.$$eval('#ledgerBody [data-edit]', (bs) => bs.map((b) => b.dataset.edit));
const text = (page, sel) => page.$eval(sel, (el) => el.textContent);
const active = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.dataset.dup || document.activeElement.dataset.page || '');

export default function () {
  test('3,000 entries: one page of rows; the pager reaches every entry in order; count and sums are the whole year', async () => {
    const h = await open();
    const { page } = h;
    assert.equal(await text(page, '#ledgerCount'), '3000件');
    const income = ENTRIES.filter((e) => e.kind === 'income').reduce((s, e) => s + e.amount, 0);
    const expense = ENTRIES.filter((e) => e.kind === 'expense').reduce((s, e) => s + e.amount, 0);
    assert.equal(
      await page.$eval('#ledgerSum', (el) => el.innerText.replace(/\s+/g, ' ')),
      `収入 ${yen(income)} 経費 ${yen(expense)} 所得 ${yen(income - expense)}`,
    );
    assert.deepEqual(await peekTab(page, 'judge', '#fIncome'), [yen(income)], 'the judgement counts the same year');
    assert.equal(await text(page, '#ledgerPager .pager-at'), `1〜${PAGE}件目（全3,000件）`);
    assert.equal(await text(page, '#ledgerCaption'), `記録の一覧 1〜${PAGE}件目（全3,000件）`);
    assert.equal(await page.isDisabled('#ledgerPager [data-page="-1"]'), true);

    const seen = [];
    for (let p = 0; p < N / PAGE; p++) {
      seen.push(...(await ids(page)));
      if (p < N / PAGE - 1) await page.click('#ledgerPager [data-page="1"]');
    }
    assert.deepEqual(seen, ORDER);
    assert.equal(await page.isDisabled('#ledgerPager [data-page="1"]'), true);
    assert.equal(await text(page, '#ledgerPager [data-page="-1"]'), `前の${PAGE}件`);
    // The page holds one page of rows, not the year.
    assert.ok((await page.evaluate(() => document.getElementsByTagName('*').length)) < 5000);
    await h.close();
  });

  test('the keyboard goes from the last row to the pager and on into the next page; narrowing starts on page one', async () => {
    const h = await open();
    const { page } = h;
    await page.focus(`[data-del="${ORDER[PAGE - 1]}"]`);
    await page.keyboard.press('Tab');
    assert.equal(await active(page), '1', 'the next-page button follows the last row');
    await page.keyboard.press('Enter');
    assert.equal(await active(page), 'ledgerTable', 'the list takes the focus');
    assert.equal(await text(page, '#ledgerCaption'), `記録の一覧 ${PAGE + 1}〜${2 * PAGE}件目（全3,000件）`);
    await page.keyboard.press('Tab');
    assert.equal(await active(page), ORDER[PAGE], 'then the first row of the new page');
    // Back again from the keyboard: the previous-page button is before the next one.
    await page.focus('#ledgerPager [data-page="-1"]');
    await page.keyboard.press('Space');
    assert.deepEqual((await ids(page))[0], ORDER[0]);

    await page.click('#ledgerPager [data-page="1"]');
    await page.selectOption('#ledgerFilter', 'k:expense');
    assert.equal(await text(page, '#ledgerPager .pager-at'), `1〜${PAGE}件目（全1,000件）`);
    await page.selectOption('#ledgerFilter', '*');
    // A search that matches one entry among 3,000 (the oldest page's) shows it alone.
    await page.fill('#searchParty', '唯一');
    assert.deepEqual(await ids(page), ['p0007']);
    assert.equal(await text(page, '#ledgerCount'), '1件（全3000件）');
    assert.equal(await page.isHidden('#ledgerPager'), true);
    await h.close();
  });

  test('an added or edited entry is on the page shown, the focus stays in the form; a delete keeps the page', async () => {
    const h = await open();
    const { page } = h;
    for (let k = 0; k < 5; k++) await page.click('#ledgerPager [data-page="1"]');
    // Added with an early date: its row is on one of the last pages.
    await page.fill('#eDate', '2026-01-01');
    await page.fill('#eMemo', '追加した記録');
    await page.fill('#eAmt', '4321');
    await page.click('#saveBtn');
    const [saved] = await h.waitForSaves(1);
    const added = saved.entries.at(-1);
    assert.ok((await ids(page)).includes(added.id), 'the added row is shown');
    assert.equal(await active(page), 'saveBtn');

    // Edited from a middle page to the newest date: the first page, its row at the top.
    await page.click('#ledgerPager [data-page="-1"]');
    const pick = (await ids(page))[3];
    await page.click(`[data-edit="${pick}"]`);
    assert.equal(await active(page), 'eDate');
    await page.fill('#eDate', '2026-12-31');
    await page.click('#saveBtn');
    await h.waitForSaves(2);
    assert.equal(await text(page, '#ledgerPager .pager-at'), `1〜${PAGE}件目（全3,001件）`);
    assert.equal((await ids(page)).indexOf(pick) >= 0, true);
    assert.equal(await active(page), 'saveBtn');

    // A delete redraws the same page.
    await page.click('#ledgerPager [data-page="1"]');
    await page.click('#ledgerPager [data-page="1"]');
    const before = await ids(page);
    await page.click(`[data-del="${before[0]}"]`);
    await page.click(`[data-del="${before[0]}"]`);
    await h.waitForSaves(3);
    assert.deepEqual((await ids(page)).slice(0, 3), before.slice(1, 4));
    assert.equal(await text(page, '#ledgerPager .pager-at'), `${2 * PAGE + 1}〜${3 * PAGE}件目（全3,000件）`);
    await h.close();
  });
}
