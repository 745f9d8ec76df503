// The full backup in the built page: the backup with its progress and the time it keeps, and the
// restore from a backup folder, files first and then the records.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const NOW = '2026-12-15T09:30:00';
const SHA = 'ab'.repeat(32);
const file = (name) => ({ path: `証憑/2026/20261031_110000_x_${name}`, name, size: 2048, sha256: SHA });
const entry = (id, extra = {}) => ({
  id, date: '2026-10-31', kind: 'expense', source: 'ドメイン屋', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount: 110000, ratio: 100, withholding: 0, evidence: '', updatedAt: '2026-11-01T00:00:00.000Z', ...extra,
});
const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-11-01T00:00:00.000Z', entries, settings });
const call = (name, arg) => [name, arg];
const progress = (done, total) => ['__nativeFullProgress', done, total];

async function setupTab(store) {
  const h = await openPage({ store, now: NOW });
  await h.page.click('#tabs [data-tab="setup"]');
  return h;
}
const msg = (page) => page.textContent('#fullMsg');

export default function () {
  test('backup: progress while the host writes, then the time is kept and shown; a cancel or a failure keeps nothing', async () => {
    const h = await setupTab(doc([entry('e1', { files: [file('a.pdf')] })]));
    const { page } = h;
    assert.equal(await page.textContent('#fullStatus'), 'すべてのバックアップはまだありません。');

    // The host shows progress and holds its answer until the test lets it go.
    h.hostAnswer = (m) => (m.op === 'fullBackup' ? [progress(0, 300 << 20), progress(120 << 20, 300 << 20)] : []);
    await page.click('#fullBackupBtn');
    await h.settled();
    const sent = h.messages.at(-1);
    assert.equal(sent.op, 'fullBackup');
    const records = JSON.parse(sent.data);
    assert.equal(records.entries.length, 1);
    assert.match(records.settings.lastFullBackup, /^2026-12-15T/, 'the backup carries its own time');
    assert.equal(await msg(page), '書き出しています… 120 MB / 300 MB');
    assert.equal(await page.isDisabled('#fullBackupBtn'), true);
    assert.equal(await page.isDisabled('#fullRestoreBtn'), true);
    assert.equal(await page.getAttribute('#fullProgress', 'hidden'), null);

    const finish = call('__nativeFullBackedUp', { folder: '/media/usb/タマリノ_すべてのバックアップ_2026-12-15', files: 3, bytes: 300 << 20 });
    await page.evaluate(([name, arg]) => window[name](arg), finish);
    assert.equal(await msg(page), 'すべてをバックアップしました（証憑ファイル 3件、300 MB）。書き出したフォルダ: /media/usb/タマリノ_すべてのバックアップ_2026-12-15');
    const [saved] = await h.waitForSaves(1);
    assert.equal(saved.settings.lastFullBackup, records.settings.lastFullBackup);
    assert.match(await page.textContent('#fullStatus'), /^前回のすべてのバックアップ: 2026年12月15日 \d+:\d\d$/);
    assert.equal(await page.isDisabled('#fullBackupBtn'), false);
    assert.equal(await page.isHidden('#fullProgress'), true);

    h.hostAnswer = () => [call('__nativeFullBackedUp', { error: 'すべてのバックアップを書き出せませんでした（書き込めません: /media/usb: No space left on device）。書きかけのものは残していません。' })];
    await page.click('#fullBackupBtn');
    await h.settled();
    assert.match(await msg(page), /No space left on device/);
    h.hostAnswer = () => [call('__nativeFullBackedUp', null)];
    await page.click('#fullBackupBtn');
    await h.settled();
    assert.equal(await msg(page), '');
    assert.equal(h.saves().length, 1, 'neither the failure nor the cancel saved a time');
    await h.close();
  });

  test('restore: the box shows records and files; confirming puts files back, then the records, with renamed and failed files named', async () => {
    const backup = doc([entry('b1', { files: [file('a.pdf'), file('<b>b</b>.pdf')] }), entry('b2', { date: '' })], { city: '札幌市' });
    const h = await setupTab(doc([entry('e1'), entry('e2'), entry('e3')]));
    const { page } = h;
    const checked = {
      folder: '/media/usb/タマリノ_すべてのバックアップ_2026-12-01',
      records: JSON.stringify(backup),
      files: 3, fresh: 1, same: 1, differ: 1,
      failed: ['証憑/2026/<i>broken</i>.pdf'],
    };
    h.hostAnswer = (m) => (m.op === 'fullRestoreCheck' ? [progress(1, 2), call('__nativeFullChecked', checked)] : []);
    await page.click('#fullRestoreBtn');
    await h.settled();
    assert.equal(
      await page.textContent('#fullConfirm'),
      'このバックアップには、読み込める記録が 1件 あります（2026-11-01 書き出し）。形の正しくない記録 1件 は読み込みません。いまの記録 3件 を置き換えます。 ' +
        '証憑ファイル 3件のうち、新しく戻すもの 1件、同じ内容ですでにあるもの 1件（そのまま）、同じ名前で内容の違うもの 1件（いまのファイルは残し、番号を付けた名前で横に置きます）。' +
        '内容一覧と合わないため戻せないファイルが 1件 あります（下に一覧）。 戻せるものを戻す やめる',
    );
    assert.deepEqual(await page.locator('#fullList li').allTextContents(), ['証憑/2026/<i>broken</i>.pdf']);
    assert.equal(await page.locator('#fullList i').count(), 0);

    const renamedTo = '証憑/2026/20261031_110000_x_a_2.pdf';
    h.hostAnswer = (m) =>
      m.op === 'fullRestore'
        ? [call('__nativeFullRestored', { placed: 2, same: 1, renamed: [{ from: file('a.pdf').path, to: renamedTo }], failed: checked.failed })]
        : [];
    await page.click('#doFullRestore');
    await h.settled();
    assert.deepEqual(h.messages.filter((m) => m.op === 'fullRestore'), [{ op: 'fullRestore', folder: checked.folder }]);
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries.map((e) => e.id), ['b1']);
    assert.deepEqual(saved.entries[0].files.map((f) => f.path), [renamedTo, file('<b>b</b>.pdf').path], 'the entry names the copy put beside');
    assert.equal(saved.settings.city, '札幌市');
    assert.equal(
      await msg(page),
      'バックアップから戻しました。証憑ファイルは 2件 を戻し、同じ内容の 1件 はそのままにしました。同じ名前で内容の違うファイルがあったため、1件 は番号を付けた名前で置きました。内容一覧と合わないため 1件 は戻していません。',
    );
    assert.deepEqual(await page.locator('#fullList li').allTextContents(), [`${file('a.pdf').path} → ${renamedTo}`, '証憑/2026/<i>broken</i>.pdf']);
    assert.equal(await page.isHidden('#fullConfirm'), true);
    await h.close();
  });

  test('missing and unlisted files: named before the restore and after it, the button says not all come back, the ledger marks them; the flush is shown', async () => {
    const kept = file('kept.pdf');
    const gone = file('gone.pdf');
    const beside = file('beside.pdf');
    const h = await setupTab(doc([entry('e1', { files: [gone] })]));
    const { page } = h;
    h.hostAnswer = (m) => (m.op === 'fullBackup' ? [progress(10, 10), ['__nativeFullProgress', 10, 10, true]] : []);
    await page.click('#fullBackupBtn');
    await h.settled();
    assert.equal(await msg(page), 'ディスクに書き出しています…（USBメモリなどでは少しかかります）');
    await page.evaluate((g) => window.__nativeFullBackedUp({ folder: '/b', files: 0, bytes: 10, missing: [g] }), gone.path);
    assert.equal(
      await msg(page),
      'すべてをバックアップしました（証憑ファイル 0件、10 B）。書き出したフォルダ: /b ただし、記録 1件 の添付ファイル 1件 がデータフォルダに見つからず、バックアップに入っていません（下に一覧）。',
    );
    assert.deepEqual(await page.locator('#fullList li').allTextContents(), ['2026-10-31 ドメイン屋 110,000円: gone.pdf']);

    const backup = doc([entry('b1', { files: [kept, gone] }), entry('b2', { files: [beside] })]);
    const checked = {
      folder: '/media/usb/タマリノ_すべてのバックアップ_2026-12-01', records: JSON.stringify(backup),
      files: 2, fresh: 1, same: 1, differ: 0, failed: [], unlisted: [gone.path], missing: [gone.path],
    };
    h.hostAnswer = (m) => (m.op === 'fullRestoreCheck' ? [call('__nativeFullChecked', checked)] : []);
    await page.click('#fullRestoreBtn');
    await h.settled();
    assert.match(
      await page.textContent('#fullConfirm'),
      /内容一覧にないファイルが 1件 あり、戻しません（下に一覧）。記録 1件 の添付ファイル 1件 は、戻したあとも見つかりません（下に一覧）。 戻せるものを戻す やめる$/,
    );
    assert.deepEqual(await page.locator('#fullList h4').allTextContents(), ['内容一覧にないファイル', 'ファイルが見つからなくなる記録']);
    assert.deepEqual(await page.locator('#fullList li').allTextContents(), [gone.path, '2026-10-31 ドメイン屋 110,000円: gone.pdf']);

    // Restored: a copy already beside is taken as the same file, and the records follow it.
    const besideCopy = '証憑/2026/20261031_110000_x_beside_2.pdf';
    h.hostAnswer = (m) =>
      m.op === 'fullRestore'
        ? [call('__nativeFullRestored', { placed: 1, same: 1, renamed: [], existing: [{ from: beside.path, to: besideCopy }], failed: [], missing: [gone.path] })]
        : [];
    await page.click('#doFullRestore');
    await h.settled();
    const [saved] = await h.waitForSaves(2).then((s) => s.slice(-1));
    assert.deepEqual(saved.entries.map((e) => e.files.map((f) => f.path)), [[kept.path, gone.path], [besideCopy]]);
    assert.equal(
      await msg(page),
      'バックアップから戻しました。証憑ファイルは 1件 を戻し、同じ内容の 1件 はそのままにしました。記録 1件 の添付ファイル 1件 が見つかりません（台帳に「ファイルが見つかりません」と表示します）。',
    );
    assert.deepEqual(await page.locator('#fullList li').allTextContents(), ['2026-10-31 ドメイン屋 110,000円: gone.pdf']);
    await page.click('#tabs [data-tab="ledger"]');
    await page.click('[data-clip="b1"]');
    assert.deepEqual(await page.$$eval('#files-b1 .missing-note', (n) => n.map((e) => e.textContent)), ['ファイルが見つかりません']);
    await h.close();
  });

  test('restore: a refused folder, a failed copy and やめる leave the records as they were', async () => {
    const h = await setupTab(doc([entry('e1')]));
    const { page } = h;
    h.hostAnswer = () => [call('__nativeFullChecked', { error: 'このバックアップは途中で切れています（内容一覧.csv が終わりまでありません）。' })];
    await page.click('#fullRestoreBtn');
    await h.settled();
    assert.equal(await msg(page), 'このバックアップは途中で切れています（内容一覧.csv が終わりまでありません）。');
    assert.equal(await page.isHidden('#fullConfirm'), true);

    const good = { folder: '/b', records: JSON.stringify(doc([entry('b1')])), files: 0, fresh: 0, same: 0, differ: 0, failed: [] };
    h.hostAnswer = () => [call('__nativeFullChecked', { ...good, records: '{"app":"other"}' })];
    await page.click('#fullRestoreBtn');
    await h.settled();
    assert.equal(await msg(page), 'このフォルダの records.json はタマリノのバックアップではないようです。');

    h.hostAnswer = (m) => (m.op === 'fullRestoreCheck' ? [call('__nativeFullChecked', good)] : [call('__nativeFullRestored', { error: '証憑ファイルを戻せませんでした（書き込めません）。データフォルダはそのままです。' })]);
    await page.click('#fullRestoreBtn');
    await h.settled();
    await page.click('#doFullRestore');
    await h.settled();
    assert.equal(await msg(page), '証憑ファイルを戻せませんでした（書き込めません）。データフォルダはそのままです。 いまの記録もそのままです。');

    await page.click('#fullRestoreBtn');
    await h.settled();
    await page.click('#noFullRestore');
    assert.equal(await page.isHidden('#fullConfirm'), true);
    assert.deepEqual(h.saves(), [], 'nothing saved: the records are as they were');
    assert.equal(await page.textContent('#backupStatus').then((t) => t.startsWith('記録 1 件。')), true);
    await h.close();
  });
}
