// Sales-report import in the built page: reports chosen and dropped (CSV, a UTF-16 report in a ZIP,
// a gzip), the preview with its rates and skipped rows, adding by keyboard, re-imports, bad files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, ROOT } from '../../testing/harness.js';

const FIX = join(ROOT, 'page/test/fixtures/pf');
const NOW = '2026-06-01T09:00:00';
const doc = (entries = [], settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const fix = (name) => join(FIX, name);

async function open(store) {
  const h = await openPage({ store, now: NOW });
  await h.page.click('#tabs [data-tab="ledger"]');
  await h.page.click('#pfImp > summary');
  return h;
}

const settle = (page) =>
  page.waitForFunction(() => /読み込みました|ありません|ません|選んで|大きすぎ|切れて|読めません/.test(document.getElementById('pfMsg').textContent));

// The preview as text: message, rate fields, lines, skipped rows, the add button.
const view = (page) =>
  page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      msg: $('pfMsg').textContent,
      cls: [...$('pfMsg').classList].filter((c) => c === 'err' || c === 'ok').join(''),
      shown: !$('pfPreview').hidden,
      rates: [...document.querySelectorAll('[data-pfrate]')].map((i) => `${i.closest('label').textContent}=${i.value}`),
      rows: [...$('pfBody').rows].map((tr) => [...tr.cells].map((td) => td.textContent.trim()).join('|')),
      skips: [...$('pfSkips').children].map((li) => li.textContent),
      add: $('pfAdd').textContent + ($('pfAdd').disabled ? ' (off)' : ''),
    };
  });

export default function () {
  test('reports in: preview with rates and skipped rows, a missing rate typed, added by keyboard, then nothing twice', async () => {
    const h = await open(doc([], { pfRates: { 'USD 2026-02': 149.5 } }));
    const { page } = h;
    await page.setInputFiles('#pfFile', [fix('itch-2026-03.csv'), fix('gplay-202603.zip'), fix('booth-2026-03.csv')]);
    await settle(page);
    let v = await view(page);
    assert.equal(v.msg, '16 行を読み込みました。');
    assert.deepEqual(v.rates, [
      '2026年3月のユーロ（1ユーロあたりの円）=',
      '2026年3月の米ドル（1ドルあたりの円）=149.5',
      '2026年4月の米ドル（1ドルあたりの円）=149.5',
    ]);
    assert.equal(v.rows[0], '2026/03/31|収入|ゲーム・アプリ販売（itch.ioなど）|itch.io 2026年3月 2件（返金 1件を差し引き）Star Garden|$5.00|149.5|748円');
    assert.equal(v.rows[1], '2026/03/31|収入|ゲーム・アプリ販売（itch.ioなど）|itch.io 2026年3月 1件Star Garden|€4.00|未入力|—');
    assert.ok(v.rows.includes('2026/03/31|収入|コンテンツ販売（noteなど）|BOOTH 2026年3月 1件|1,500円|—|1,500円'));
    assert.deepEqual(v.skips, [
      '金額が 0 の行：1 行（例：itch-2026-03.csv 7行目）',
      '税（国に納める分）の行：1 行（例：gplay-202603.zip 内の PlayApps_202603.csv 10行目）',
      'キャンセルされた注文：1 行（例：booth-2026-03.csv 3行目）',
      '支払い前の注文：1 行（例：booth-2026-03.csv 4行目）',
    ]);
    assert.equal(v.add, '14 件を記録に追加 (off)');
    // The euro rate by keyboard; the yen amounts follow as it is typed, the field keeps the focus.
    await page.focus('[data-pfrate="EUR 2026-03"]');
    await page.keyboard.type('160');
    v = await view(page);
    assert.equal(v.rows[1], '2026/03/31|収入|ゲーム・アプリ販売（itch.ioなど）|itch.io 2026年3月 1件Star Garden|€4.00|160|640円');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.pfrate), 'EUR 2026-03');
    assert.equal(v.add, '14 件を記録に追加');
    await page.focus('#pfAdd');
    await page.keyboard.press('Enter');
    const [saved] = await h.waitForSaves(1);
    assert.equal(saved.entries.length, 14);
    assert.deepEqual(saved.settings.pfRates, { 'USD 2026-02': 149.5, 'USD 2026-03': 149.5, 'EUR 2026-03': 160, 'USD 2026-04': 149.5 });
    const eur = saved.entries.find((e) => e.currency === 'EUR' && e.kind === 'income');
    assert.deepEqual([eur.date, eur.foreign, eur.fx, eur.amount, eur.pf], ['2026-03-31', 4, 160, 640, 'itch']);
    assert.match(eur.pfKey, /^m202603\.[0-9a-f]{14}\.20260315210000\.20260315210000i$/);
    v = await view(page);
    assert.equal(v.shown, false);
    assert.equal(v.msg, '14 件を記録に追加しました。もう一度同じレポートを読み込んでも、二重には追加されません。');
    assert.equal(v.cls, 'ok');
    // The same reports again, in the other mode: every row is known.
    await page.setInputFiles('#pfFile', [fix('itch-2026-03.csv'), fix('gplay-202603.zip'), fix('booth-2026-03.csv')]);
    await settle(page);
    v = await view(page);
    assert.equal(v.msg, '取り込める行がありませんでした（取り込み済みの 16 行は除外）。');
    assert.equal(v.shown, false);
    await h.close();
  });

  test('one row each, another source remembered, a dropped Steam report and a gzip App Store report', async () => {
    const h = await open(doc());
    const { page } = h;
    const part = (name, type = '') => ({ name, type, b64: readFileSync(fix(name)).toString('base64') });
    await page.evaluate((files) => {
      const dt = new DataTransfer();
      for (const f of files) dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
      document.getElementById('pfDrop').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
    }, [part('steam-2026-03.csv', 'text/csv'), part('apple-2026-03.txt.gz')]);
    await settle(page);
    await page.check('input[name="pfMode"][value="each"]');
    await page.selectOption('[data-pfsrc="steam"]', 'その他の収入');
    await page.fill('[data-pfrate="USD 2026-03"]', '150');
    await page.fill('[data-pfrate="USD 2026-04"]', '152');
    const v = await view(page);
    assert.deepEqual(v.rows, [
      '2026/03/28|収入|ゲーム・アプリ販売（itch.ioなど）|App Store 2026/03/01〜2026/03/28 3件Star Garden|$2.10|150|315円',
      '2026/03/28|経費|App Store|App Store 返金・チャージバック 2026/03/01〜2026/03/28Star Garden|$0.70|150|105円',
      '2026/03/28|収入|ゲーム・アプリ販売（itch.ioなど）|App Store 2026/03/01〜2026/03/28 2件Star Garden|240円|—|240円',
      '2026/03/30|収入|その他の収入|Steam 3件Star Garden|$27.25|150|4,088円',
      '2026/03/31|収入|その他の収入|SteamStar Garden|$9.99|150|1,499円',
      '2026/03/31|経費|Steam|Steam 返金・チャージバックStar Garden|$8.39|150|1,259円',
      '2026/04/01|収入|その他の収入|SteamGarden Bundle|$14.99|152|2,278円',
    ]);
    await page.click('#pfAdd');
    const [saved] = await h.waitForSaves(1);
    const refund = saved.entries.find((e) => e.pf === 'steam' && e.kind === 'expense');
    assert.deepEqual([refund.account, refund.source, refund.amount, refund.foreign], ['雑費', 'Steam', 1259, 8.39]);
    assert.equal(saved.settings.pfSource.steam, 'その他の収入');
    // The next report of the platform is offered the source chosen.
    await page.setInputFiles('#pfFile', { name: 'steam-2026-04.csv', mimeType: 'text/csv', buffer: Buffer.from(readFileSync(fix('steam-2026-03.csv'), 'utf8').replaceAll('2026-04-01', '2026-04-02')) });
    await settle(page);
    assert.equal(await page.$eval('[data-pfsrc="steam"]', (s) => s.value), 'その他の収入');
    assert.match((await view(page)).msg, /^1 行を読み込みました（取り込み済みの 3 行は除外）。$/);
    await h.close();
  });

  test('bad files: each says what is wrong and where, and nothing is added', async () => {
    const h = await open(doc());
    const { page } = h;
    const itch = readFileSync(fix('itch-2026-03.csv'), 'utf8');
    const cases = [
      [{ name: 'mf.csv', mimeType: 'text/csv', buffer: readFileSync(join(ROOT, 'page/test/fixtures/mf/mf-2026-02-utf8.csv')) }, 'mf.csv：対応している販売サイトのレポートではないようです（itch.io・Steam・Google Play・App Store・BOOTH の売上レポートを選んでください）'],
      [{ name: 'cut.csv', mimeType: 'text/csv', buffer: Buffer.from(itch.slice(0, itch.lastIndexOf('\n', itch.length - 2) + 25)) }, 'cut.csv 8行目：行が途中で切れています（ファイルの終わりが欠けているようです）'],
      [{ name: 'empty.zip', mimeType: 'application/zip', buffer: Buffer.from('504b0506000000000000000000000000000000000000', 'hex') }, 'empty.zip：ZIP の中に売上レポート（.csv・.tsv・.txt）がありません'],
      [{ name: 'notes.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF') }, '売上レポートのファイル（.csv・.tsv・.txt、または .gz・.zip）を選んでください。'],
    ];
    for (const [file, msg] of cases) {
      await page.evaluate(() => (document.getElementById('pfMsg').textContent = ''));
      await page.setInputFiles('#pfFile', file);
      await settle(page);
      const v = await view(page);
      assert.equal(v.msg, msg, file.name);
      assert.equal(v.cls, 'err');
      assert.equal(v.shown, false);
    }
    assert.equal(h.saves().length, 0);
    await h.close();
  });
}
