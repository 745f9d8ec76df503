// The import preview of a 3,000-row export in the built page: a page of rows at a time, ticks kept
// across pages, the choices and the add button over all visible rows, the keyboard into each page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const N = 3000;
const PAGE = 50;
const pad = (n) => String(n).padStart(2, '0');
const dateOf = (i) => `2026-${pad(1 + Math.floor(i / 250))}-${pad(1 + (i % 28))}`;
// The preview's order of the 2026 rows: by date, one day in file order.
const ORDER = Array.from({ length: N }, (_, i) => i)
  .sort((a, b) => (dateOf(a) < dateOf(b) ? -1 : dateOf(a) > dateOf(b) ? 1 : a - b))
  .map((i) => ({ ct: '取引' + i, date: dateOf(i) }));

// Row i of 2026 (every second one a side-business row), and ten rows of 2025 at the start.
function exportText() {
  const lines = ['"計算対象","日付","内容","金額（円）","保有金融機関","大項目","中項目","メモ","振替","ID"'];
  for (let i = 0; i < 10; i++) lines.push(`"1","2025/12/${pad(1 + i)}","前年${i}","-500","銀行","食費","食料品","","0","old${i}"`);
  for (let i = 0; i < N; i++) {
    const biz = i % 2 === 0;
    const date = dateOf(i).replaceAll('-', '/');
    lines.push(`"1","${date}","取引${i}","${biz ? 1000 + i : -(100 + i)}","銀行","${biz ? '事業・副業' : '日用品'}","","","0","id${i}"`);
  }
  return lines.join('\r\n') + '\r\n';
}

async function load() {
  const h = await openPage({ store: null, now: '2026-06-01T09:00:00' });
  const { page } = h;
  await page.click('#tabs [data-tab="ledger"]');
  await page.click('#mfImp > summary');
  await page.setInputFiles('#mfFile', { name: 'mf.csv', mimeType: 'text/csv', buffer: Buffer.from(exportText()) });
  await page.waitForFunction(() => document.getElementById('mfMsg').textContent.includes('行を読み込みました'));
  return h;
}

const contents = (page) => page.$$eval('#mfBody tr', (trs) => trs.map((tr) => tr.cells[3]?.textContent));
const at = (page) => page.$eval('#mfPager .pager-at', (el) => el.textContent);
const addText = (page) => page.$eval('#mfAdd', (b) => b.textContent);

export default function () {
  test('3,000 rows: a page at a time, every row reachable in date order, ticks kept across pages, choices over all', async () => {
    const h = await load();
    const { page } = h;
    assert.equal(await at(page), '1〜50行目（全3,000行）');
    assert.ok((await page.evaluate(() => document.getElementsByTagName('*').length)) < 5000, 'the page holds one page of rows');
    assert.equal(await addText(page), '選んだ 1500 件を記録に追加', 'the side-business rows of every page are ticked');

    const seen = [];
    for (let p = 0; p < N / PAGE; p++) {
      seen.push(...(await contents(page)));
      if (p < N / PAGE - 1) await page.click('#mfPager [data-page="1"]');
    }
    assert.deepEqual(seen, ORDER.map((r) => r.ct));

    // A tick on one page stays when the page comes back; the button counts it.
    await page.click('#mfPager [data-page="-1"]');
    const mark = await page.$eval('#mfBody input:checked', (el) => el.dataset.mfrow);
    const box = page.locator(`#mfBody [data-mfrow="${mark}"]`);
    await box.uncheck();
    assert.equal(await addText(page), '選んだ 1499 件を記録に追加');
    await page.click('#mfPager [data-page="-1"]');
    await page.click('#mfPager [data-page="1"]');
    assert.equal(await box.isChecked(), false);
    assert.equal(await at(page), '2,901〜2,950行目（全3,000行）');

    // Another choice starts on page one; "all" ticks the visible rows of every page.
    await page.selectOption('#mfYear', '');
    assert.equal(await at(page), '1〜50行目（全3,010行）');
    assert.deepEqual((await contents(page)).slice(0, 2), ['前年0', '前年1']);
    await page.click('#mfAll');
    assert.equal(await addText(page), '選んだ 3010 件を記録に追加');
    await page.check('#mfBizOnly');
    assert.equal(await at(page), '1〜50行目（全1,500行）');
    await h.close();
  });

  test('the keyboard: the next page takes the focus to the table, then its first row; added rows keep the page', async () => {
    const h = await load();
    const { page } = h;
    await page.focus('#mfPager [data-page="1"]');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'mfTable');
    assert.equal(await page.$eval('#mfCaption', (el) => el.textContent), '読み込んだ行 51〜100行目（全3,000行）');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), `${ORDER[PAGE].date} ${ORDER[PAGE].ct} を選ぶ`);

    await page.click('#mfAdd');
    await h.waitForSaves(1);
    assert.equal(await at(page), '51〜100行目（全3,000行）');
    assert.equal(await page.$eval('#ledgerCount', (el) => el.textContent), '1500件');
    await h.close();
  });
}
