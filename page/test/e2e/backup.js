// Backup panel in the built page: status line, export, choosing a file, confirmation, restore.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openPage } from '../../testing/harness.js';

const REFUSED = 'このファイルはタマリノのバックアップではないようです。';
const RESTORED = 'バックアップから戻しました。';

const doc = (entries, settings = {}, stamp = { savedAt: '2026-01-01T00:00:00.000Z' }) => ({ app: 'tamarino', version: 2, ...stamp, entries, settings });
const entry = (id, extra = {}) => ({
  id, date: '2026-04-01', kind: 'income', source: 'アフィリエイト', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount: 1000, ratio: 100, withholding: 0, evidence: '', ...extra,
});
const entries = (n, prefix = 'e') => Array.from({ length: n }, (_, i) => entry(prefix + i));
const NOW = '2026-06-01T09:00:00';

const dir = mkdtempSync(join(tmpdir(), 'tmr-backup-'));
after(() => rmSync(dir, { recursive: true, force: true }));

async function open(store, opts = {}) {
  const h = await openPage({ store, now: NOW, ...opts });
  await h.page.click('#tabs [data-tab="setup"]');
  return h;
}

// Chooses a file (an object is written as a backup's JSON text) and waits until the page answered.
async function choose(h, content, name = 'tamarino_backup.json') {
  const { page } = h;
  await page.evaluate(() => {
    document.getElementById('backupMsg').textContent = '';
    window.__boxChanged = false;
    window.__boxWatch?.disconnect();
    window.__boxWatch = new MutationObserver(() => (window.__boxChanged = true));
    window.__boxWatch.observe(document.getElementById('importConfirm'), { childList: true, attributes: true });
  });
  const files =
    typeof content === 'string' && content.startsWith('/')
      ? content
      : { name, mimeType: 'application/json', buffer: Buffer.isBuffer(content) ? content : Buffer.from(typeof content === 'string' ? content : JSON.stringify(content, null, 1)) };
  await page.setInputFiles('#importFile', files);
  await page.waitForFunction(() => document.getElementById('backupMsg').textContent !== '' || window.__boxChanged);
}

const box = (page) => page.locator('#importConfirm');
const message = (page) => page.locator('#backupMsg').textContent();
const status = (page) => page.locator('#backupStatus').textContent();
const confirm = (page) => page.click('#doImport');

export default function () {
  test('status line; with no entries the export only says so', async () => {
    const h = await open(null);
    const { page } = h;
    assert.equal(await status(page), 'まだ記録がありません。');
    await page.click('#exportBtn');
    assert.equal(await message(page), '書き出す記録がまだありません。');
    assert.deepEqual(h.messages, []);
    assert.equal(await page.locator('#backupLead').textContent().then((t) => t.startsWith('記録はこのパソコンの')), true);
    await page.click('#revealBtn');
    assert.deepEqual(h.messages, [{ op: 'reveal' }]);
    await h.close();

    const h3 = await open(doc(entries(3)));
    assert.equal(
      await status(h3.page),
      '記録 3 件。保存のたびに「ドキュメント」の「タマリノデータ」フォルダの records.json に書き込み、その日の控えを backups フォルダに60日分残しています。',
    );
    await h3.close();
  });

  test('export at 08:00 in Japan on 5 January: lastBackup saved first, the local date in the name, the UTC time inside; restoring it shows 4 January', async () => {
    const h = await open(doc(entries(2), { city: '札幌市' }), { now: '2026-01-05T08:00:00+09:00', timezoneId: 'Asia/Tokyo' });
    const { page } = h;
    h.exportAnswer = 'cancel';
    await page.click('#exportBtn');
    await h.waitForSaves(1);
    assert.deepEqual(h.messages.map((m) => m.op), ['save', 'export']);
    assert.equal(h.saves()[0].settings.lastBackup, '2026-01-05');
    const { name, text } = h.messages[1];
    assert.equal(name, 'tamarino_backup_2026-01-05.json');
    assert.ok(text.startsWith('{\n "app": "tamarino",\n "version": 2,\n "exportedAt": "2026-01-04T23:00:00.000Z",\n "entries": [\n  {\n   "id": "e0"'));
    assert.notEqual(text.charCodeAt(0), 0xfeff);
    const backup = JSON.parse(text);
    assert.deepEqual([backup.entries.length, backup.settings.lastBackup, backup.settings.city], [2, '2026-01-05', '札幌市']);
    assert.equal(await message(page), '', 'a cancelled dialog gives no message');

    h.exportAnswer = true;
    await page.click('#exportBtn');
    await h.settled();
    assert.equal(await message(page), '書き出しました。');

    await choose(h, text);
    assert.equal(
      await box(page).innerText(),
      'このバックアップには、読み込める記録が 2件 あります（2026-01-04 書き出し）。いまの記録 2件 を置き換えます。 置き換える やめる',
    );
    await h.close();
  });

  test('10 entries of which 2 have no date: 8 restored after the confirmation, the city kept when the file has none', async () => {
    const file = doc([...entries(8, 'n'), entry('x1', { date: undefined }), entry('x2', { date: '' })], { bizList: ['ゲーム'] });
    const h = await open(doc(entries(3), { city: '札幌市' }));
    const { page } = h;
    await choose(h, file);
    assert.ok(await box(page).isVisible());
    assert.equal(await box(page).locator('b').textContent(), '8件');
    assert.match(await box(page).innerText(), /（2026-01-01 書き出し）。形の正しくない記録 2件 は読み込みません。いまの記録 3件 を置き換えます。/);
    assert.deepEqual(h.messages, []);
    await confirm(page);
    assert.equal(await message(page), RESTORED);
    assert.ok(!(await box(page).isVisible()));
    assert.match(await status(page), /^記録 8 件。/);
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries.map((e) => e.id), ['n0', 'n1', 'n2', 'n3', 'n4', 'n5', 'n6', 'n7']);
    assert.deepEqual([saved.settings.city, saved.settings.bizList], ['札幌市', ['ゲーム']]);
    await h.close();
  });

  test('an empty backup is accepted and returns the page to sample mode', async () => {
    const h = await open(doc(entries(2)));
    const { page } = h;
    assert.ok(!(await page.locator('#demoNotice').isVisible()));
    await choose(h, doc([]));
    assert.match(await box(page).innerText(), /^このバックアップには、読み込める記録が 0件 あります/);
    await confirm(page);
    assert.ok(await page.locator('#demoNotice').isVisible());
    assert.equal(await status(page), 'まだ記録がありません。');
    assert.deepEqual((await h.waitForSaves(1))[0].entries, []);
    await h.close();
  });

  test('refused files change nothing, not even a confirmation on show; the same file can be chosen again', async () => {
    const big = join(dir, 'big.json');
    // A valid backup padded with blanks to one byte over the limit: only its size refuses it.
    const head = Buffer.from(JSON.stringify(doc([entry('big')])));
    const padded = Buffer.alloc(100 * 1024 * 1024 + 1, 0x20);
    head.copy(padded);
    writeFileSync(big, padded);
    const refused = [
      ['CSV', Buffer.from('日付,金額\r\n2026-01-01,1000'), 'records.csv'],
      ['invalid JSON', Buffer.from('{"app":"tamarino","entries":[')],
      ['another app', doc([entry('a')], {}, { app: 'other' })],
      ['over 100 MiB', big],
      ['not UTF-8', Buffer.concat([Buffer.from('{"app":"tamarino","entries":[],"settings":{"city":"'), Buffer.from([0x8e, 0x44]), Buffer.from('"}}')])],
    ];
    const h = await open(doc(entries(2), { city: '札幌市' }));
    const { page } = h;
    for (const [what, content, name] of refused) {
      await choose(h, content, name);
      assert.equal(await message(page), REFUSED, what);
      assert.ok(!(await box(page).isVisible()), what);
    }
    // Chromium parses and writes any depth a file of this size can hold; WebKitGTK's engine stops
    // with a RangeError (the unit tests nest deep enough for node's). Here the engine refuses once.
    await page.evaluate(() => {
      const real = JSON.parse;
      JSON.parse = function () {
        JSON.parse = real;
        throw new RangeError('Maximum call stack size exceeded.');
      };
    });
    await choose(h, doc([entry('a')]));
    assert.equal(await message(page), REFUSED, 'nested deeper than the engine can parse');
    // With a confirmation on show, a refused file leaves it as it is.
    await choose(h, doc(entries(5, 'p')));
    const shown = await box(page).innerText();
    await choose(h, Buffer.from('not json'));
    assert.equal(await message(page), REFUSED);
    assert.equal(await box(page).innerText(), shown);
    // The same file again replaces the box (the input was cleared).
    await choose(h, doc(entries(5, 'p')));
    assert.equal(await message(page), '');
    assert.equal(await page.inputValue('#importFile'), '');
    await confirm(page);
    const [saved] = await h.waitForSaves(1);
    assert.equal(saved.entries.length, 5);
    assert.equal(h.messages.length, 1, 'nothing was sent for the refused files');
    await h.close();
  });

  test('"やめる" changes nothing and hides the box', async () => {
    const h = await open(doc(entries(2)));
    const { page } = h;
    await choose(h, doc(entries(4, 'q')));
    await page.focus('#noImport');
    await page.keyboard.press('Enter');
    assert.ok(!(await box(page).isVisible()));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'importLabel', 'the keyboard goes on from the restore button');
    await page.evaluate(() => {
      document.getElementById('importFile').click = () => (window.__opened = true);
    });
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.__opened), true, 'Enter on the restore button opens the file dialog');
    assert.equal(await message(page), '');
    assert.match(await status(page), /^記録 2 件。/);
    await page.waitForTimeout(400);
    assert.deepEqual(h.messages, []);
    await h.close();
  });

  test('a restore whose save fails stays on screen with the host text until a later save succeeds', async () => {
    const h = await open(doc(entries(2)));
    const { page } = h;
    const notice = page.locator('#storeNotice');
    await choose(h, doc(entries(4, 'r')));
    h.failNextSave('ディスクがいっぱいです');
    await confirm(page);
    await h.waitForSaves(1);
    assert.equal(await message(page), RESTORED);
    assert.match(await status(page), /^記録 4 件。/);
    assert.ok(await notice.isVisible());
    assert.match(await notice.innerText(), /^記録をファイルに保存できませんでした（ディスクがいっぱいです）。/);
    await page.selectOption('#year', '2027');
    assert.ok(await notice.isVisible(), 'renders leave the failure on show');
    await page.click('[data-q="itch"][data-v="1"]');
    const docs = await h.waitForSaves(2);
    assert.equal(docs[1].entries.length, 4);
    assert.ok(!(await notice.isVisible()));
    await h.close();
  });

  test('a restore that throws part-way is rolled back and nothing is saved', async () => {
    const h = await open(doc(entries(2), { city: '札幌市' }));
    const { page } = h;
    await choose(h, doc(entries(4, 's'), { city: '那覇市' }));
    // The document cannot be written this once.
    await page.evaluate(() => {
      const real = JSON.stringify;
      JSON.stringify = function () {
        JSON.stringify = real;
        throw new RangeError('no room');
      };
    });
    await confirm(page);
    assert.equal(await message(page), 'このバックアップは読み込めませんでした。いまの記録はそのままです。');
    assert.ok(!(await box(page).isVisible()));
    assert.match(await status(page), /^記録 2 件。/);
    assert.equal(await page.inputValue('#city'), '札幌市');
    await page.waitForTimeout(400);
    assert.deepEqual(h.messages, []);
    await h.close();
  });

  test('hostile texts of a restored file are shown as text, the box included', async () => {
    const bad = '<img src=x id=bad onerror="window.__hit=1">';
    const file = doc(
      [entry('h1', { memo: bad, biz: bad, source: bad, evidence: bad })],
      { bizList: [bad], custom: { income: [bad], expense: [bad], accounts: [bad], acctMap: { [bad]: bad } }, city: bad },
      { exportedAt: '<b id=bad>' },
    );
    const h = await open(doc(entries(1)));
    const { page } = h;
    await choose(h, file);
    assert.match(await box(page).innerText(), /（<b id=bad> 書き出し）/);
    await confirm(page);
    for (const tab of ['judge', 'todo', 'ledger', 'plan', 'report', 'setup']) await page.click(`#tabs [data-tab="${tab}"]`);
    assert.equal(await page.locator('#bad').count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    assert.equal(await page.inputValue('#city'), bad.slice(0, 40));
    assert.equal(await page.locator('.chip').count(), 4);
    await h.close();
  });
}
