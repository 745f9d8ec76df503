// The report of a heavy approved blue year in the built page: the journal on screen one page at a
// time, every row reachable with the pager and the keyboard, the figures and the exported books
// covering the whole year whatever page is on show.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';
import { yearEntry } from '../../testing/heavy-year.js';

const N = 3000;
const PAGE = 30;
const ENTRIES = Array.from({ length: N }, (_, i) => yearEntry(i));
// A machine of last year still written off, and a half-private one bought this year.
const asset = (id, date, amount, ratio) => ({
  ...yearEntry(0), id, date, kind: 'expense', source: 'パソコン・機材', memo: id, amount, ratio, account: undefined,
  asset: { method: 'teigaku', life: 4 },
});
const OLD_PC = asset('旧PC', '2025-07-01', 400000, 100);
const NEW_PC = asset('新PC', '2026-03-10', 240000, 50);
const STORE = {
  app: 'tamarino', version: 2, savedAt: '2026-06-01T00:00:00.000Z',
  entries: [OLD_PC, ...ENTRIES, NEW_PC, { ...yearEntry(1), id: 'old', date: '2025-05-05' }],
  settings: { years: Object.fromEntries([2025, 2026, 2027].map((y) => [y, { mode: 'blue', applied: true, blue: 65 }])) },
};

// The year's journal worked out by hand: the entries by date (one date in stored order), then the
// year-end write-off of each machine (2026: 100,000 yen; 60,000 × 10/12 = 50,000 yen, half private).
const byDate = (xs) => [...xs].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
const JOURNAL = [
  ...byDate([...ENTRIES, NEW_PC]).map((e) =>
    e === NEW_PC
      ? [e.date, '工具器具備品', e.amount, '事業主借', e.amount, 'パソコン・機材 新PC（取得）']
      : e.kind === 'income'
        ? [e.date, '事業主貸', e.amount, '売上高', e.amount, `${e.source} ${e.memo}`]
        : [e.date, '通信費', e.amount, '事業主借', e.amount, `${e.source} ${e.memo}`],
  ),
  ['2026-12-31', '減価償却費', 100000, '工具器具備品', 100000, 'パソコン・機材 旧PC（2026年分の償却）'],
  ['2026-12-31', '減価償却費', 25000, '工具器具備品', 25000, 'パソコン・機材 新PC（2026年分の償却）'],
  ['2026-12-31', '事業主貸', 25000, '工具器具備品', 25000, 'パソコン・機材 新PC（2026年分の償却）（私用分）'],
];
const yen = (n) => n.toLocaleString('ja-JP') + '円';
const onScreen = (r) => [r[0], r[1], yen(r[2]), r[3], yen(r[4]), r[5]].join('|');
const ALL = JOURNAL.length.toLocaleString('ja-JP');
const PAGES = Math.ceil(JOURNAL.length / PAGE);

async function openJournal() {
  const h = await openPage({ store: STORE, now: '2026-12-31T09:00:00' });
  await h.page.click('#tabs [data-tab="report"]');
  await h.page.click('#journalBox summary');
  await h.page.waitForSelector('#journalView tbody tr');
  return h;
}

const rows = (page) =>
  page.$$eval('#journalView tbody tr', (trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent.trim()).join('|')));
const text = (page, sel) => page.$eval(sel, (el) => el.textContent);
const active = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.dataset.page || document.activeElement.tagName);

// The text of the file each book button exports, in that order.
async function exported(h, ids) {
  const out = [];
  for (const id of ids) {
    await h.page.click('#' + id);
    await h.settled();
    out.push(h.messages.filter((m) => m.op === 'export').at(-1).text);
  }
  return out;
}

export default function () {
  test('3,000 entries: the journal shows one page; the pager reaches every row in order; figures and files cover the year', async () => {
    const h = await openPage({ store: STORE, now: '2026-12-31T09:00:00' });
    const { page } = h;
    await page.click('#tabs [data-tab="report"]');
    const files = ['dlJournal', 'dlLedger', 'dlCsv'];
    const closed = await exported(h, files);
    const csvRows = closed[0].split('\r\n').slice(1);
    assert.deepEqual(csvRows, JOURNAL.map((r) => r.join(',')), 'the exported journal is the whole year');

    await page.click('#journalBox summary');
    await page.waitForSelector('#journalView tbody tr');
    assert.equal(await text(page, '#journalPager .pager-at'), `1〜${PAGE}件目（全${ALL}件）`);
    assert.equal(await text(page, '#journalTable caption'), `仕訳帳 1〜${PAGE}件目（全${ALL}件）`);
    assert.equal(await page.isDisabled('#journalPager [data-page="-1"]'), true);
    const seen = [];
    for (let p = 0; p < PAGES; p++) {
      seen.push(...(await rows(page)));
      if (p === 30) {
        // The page holds one page of rows with the journal open, not the year's.
        assert.ok((await page.evaluate(() => document.getElementsByTagName('*').length)) < 5000);
        assert.deepEqual(await exported(h, files), closed, 'the files are the same on any page');
      }
      if (p < PAGES - 1) await page.click('#journalPager [data-page="1"]');
    }
    assert.deepEqual(seen, JOURNAL.map(onScreen));
    assert.equal(await page.isDisabled('#journalPager [data-page="1"]'), true);
    assert.equal(await text(page, '#journalPager .pager-at'), `${((PAGES - 1) * PAGE + 1).toLocaleString('ja-JP')}〜${ALL}件目（全${ALL}件）`);

    // The figures are the whole year's, and so is the sum of every page.
    const income = ENTRIES.filter((e) => e.kind === 'income').reduce((s, e) => s + e.amount, 0);
    const expense = ENTRIES.filter((e) => e.kind === 'expense').reduce((s, e) => s + e.amount, 0) + 100000 + 25000;
    const foot = await page.$$eval('#repFoot tr', (trs) => trs.map((tr) => tr.textContent));
    assert.deepEqual(foot.slice(0, 2), [`経費の合計${yen(expense)}`, `差引金額（収入−経費）${yen(income - expense)}`]);
    assert.equal(await text(page, '#repBody tr:first-child td:last-child'), yen(income));
    const sales = seen.map((r) => r.split('|')).filter((c) => c[3] === '売上高').reduce((s, c) => s + Number(c[4].replace(/[,円]/g, '')), 0);
    assert.equal(sales, income);
    await h.close();
  });

  test('the keyboard moves through the pages from the pager to the rows; another year starts on page one', async () => {
    const h = await openJournal();
    const { page } = h;
    await page.focus('#journalBox summary');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await active(page), '1', 'the next-page button follows the table; the disabled one is passed');
    await page.keyboard.press('Enter');
    assert.equal(await active(page), 'journalTable', 'the table takes the focus');
    assert.equal(await text(page, '#journalTable caption'), `仕訳帳 ${PAGE + 1}〜${2 * PAGE}件目（全${ALL}件）`);
    assert.equal((await rows(page))[0], onScreen(JOURNAL[PAGE]));
    await page.keyboard.press('Tab');
    assert.equal(await active(page), '-1', 'then the previous-page button');
    await page.keyboard.press('Space');
    assert.equal(await active(page), 'journalTable');
    assert.equal((await rows(page))[0], onScreen(JOURNAL[0]));

    // Closed and opened again on the same page; another year starts on its first page.
    await page.click('#journalPager [data-page="1"]');
    await page.click('#journalPager [data-page="1"]');
    await page.click('#journalBox summary');
    await page.click('#journalBox summary');
    await page.waitForFunction((at) => document.querySelector('#journalPager .pager-at').textContent.startsWith(at), `${2 * PAGE + 1}〜`);
    await page.selectOption('#year', '2025');
    assert.deepEqual(await rows(page), [
      '2025-05-05|事業主貸|101円|売上高|101円|アフィリエイト メモ1',
      '2025-07-01|工具器具備品|400,000円|事業主借|400,000円|パソコン・機材 旧PC（取得）',
      '2025-12-31|減価償却費|50,000円|工具器具備品|50,000円|パソコン・機材 旧PC（2025年分の償却）',
    ]);
    assert.equal(await page.isHidden('#journalPager'), true);
    await page.selectOption('#year', '2026');
    assert.equal(await text(page, '#journalPager .pager-at'), `1〜${PAGE}件目（全${ALL}件）`);
    await h.close();
  });

  test('45 machines: the write-off table shows 20 a page, the pager and the keyboard reach every row, paper shows all', async () => {
    // Machines bought month by month from 2023 on a four-year life: all still written off in 2026.
    const machines = Array.from({ length: 45 }, (_, i) =>
      asset(`機材${i + 1}`, `${2023 + Math.floor(i / 12)}-${String(1 + (i % 12)).padStart(2, '0')}-01`, 120000 + i, 100));
    const h = await openPage({ store: { ...STORE, entries: [...machines, ...ENTRIES.slice(0, 30)] }, now: '2026-12-31T09:00:00' });
    const { page } = h;
    await page.click('#tabs [data-tab="report"]');
    const names = () => page.$$eval('#depTable tbody tr', (trs) => trs.map((tr) => tr.cells[0].textContent));
    const expected = machines.map((m) => m.memo);
    assert.equal(await text(page, '#depPager .pager-at'), '1〜20件目（全45件）');
    assert.equal(await text(page, '#depTable caption'), '減価償却費の計算 1〜20件目（全45件）');
    const seen = [...(await names())];
    await page.focus('#depTable');
    await page.keyboard.press('Tab');
    assert.equal(await active(page), '1', 'past the table, the next-page button; the disabled one is passed');
    await page.keyboard.press('Enter');
    assert.equal(await active(page), 'depTable', 'the table takes the focus');
    seen.push(...(await names()));
    await page.click('#depPager [data-page="1"]');
    seen.push(...(await names()));
    assert.deepEqual(seen, expected);
    assert.equal(await page.isDisabled('#depPager [data-page="1"]'), true);

    // A render keeps the page; printing shows every row and no pager, then the page comes back.
    await page.click('#tabs [data-tab="judge"]');
    await page.click('#tabs [data-tab="report"]');
    assert.equal(await text(page, '#depPager .pager-at'), '41〜45件目（全45件）');
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    assert.deepEqual(await names(), expected);
    assert.equal(await page.isHidden('#depPager'), true);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    assert.deepEqual(await names(), expected.slice(40));

    // Another year starts on its first page: 2024 writes off the 24 machines bought by then.
    await page.selectOption('#year', '2024');
    assert.equal(await text(page, '#depPager .pager-at'), '1〜20件目（全24件）');
    await h.close();
  });

  test('the copied records go with the tab and with a newer drawing: a year of lines is not laid out again', async () => {
    const h = await openPage({ store: STORE, now: '2026-12-31T09:00:00' });
    const { page } = h;
    await h.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.click('#tabs [data-tab="report"]');
    const copy = async () => {
      await page.click('#copyCsv');
      await page.waitForSelector('#csvBox:not([hidden])');
    };
    await copy();
    const text = await page.inputValue('#csvBox');
    assert.equal(text.split('\n').length, 1 + N + 1, 'the header and every record of the year');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
    const dropped = async () => [await page.isHidden('#csvBox'), await page.inputValue('#csvBox')];
    await page.click('#tabs [data-tab="judge"]');
    await page.click('#tabs [data-tab="report"]');
    assert.deepEqual(await dropped(), [true, '']);
    await copy();
    await page.selectOption('#year', '2025');
    assert.deepEqual(await dropped(), [true, '']);
    await h.close();
  });

  test('a year without entries: its open journal follows the stored assets when they change', async () => {
    const h = await openPage({ store: STORE, now: '2026-12-31T09:00:00' });
    const { page } = h;
    await page.selectOption('#year', '2027');
    await page.click('#tabs [data-tab="report"]');
    await page.click('#journalBox summary');
    await page.waitForSelector('#journalView tbody tr');
    const oldPc = '2027-12-31|減価償却費|100,000円|工具器具備品|100,000円|パソコン・機材 旧PC（2027年分の償却）';
    assert.deepEqual(await rows(page), [
      oldPc,
      '2027-12-31|減価償却費|30,000円|工具器具備品|30,000円|パソコン・機材 新PC（2027年分の償却）',
      '2027-12-31|事業主貸|30,000円|工具器具備品|30,000円|パソコン・機材 新PC（2027年分の償却）（私用分）',
    ]);
    // A backup without the new machine replaces the records; 2027 still has no entry of its own.
    await page.click('#tabs [data-tab="setup"]');
    const backup = { app: 'tamarino', version: 2, exportedAt: '2026-12-31T00:00:00.000Z', entries: [OLD_PC, ENTRIES[0]], settings: STORE.settings };
    await page.setInputFiles('#importFile', { name: 'tamarino_backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(backup)) });
    await page.click('#doImport');
    await h.waitForSaves(1);
    await page.click('#tabs [data-tab="report"]');
    assert.equal(await page.inputValue('#year'), '2027');
    assert.deepEqual(await rows(page), [oldPc]);
    await h.close();
  });
}
