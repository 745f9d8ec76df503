// Household-finance import in the built page: files through the file input and drag and drop,
// decoding in the browser's own decoders, the preview, adding ticked rows, failures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, peekTab, ROOT } from '../../testing/harness.js';

const FIX = join(ROOT, 'page/test/fixtures/mf');
const SJIS = join(FIX, 'mf-2026-01-sjis.csv');
const UTF8 = join(FIX, 'mf-2026-02-utf8.csv');
const NOW = '2026-06-01T09:00:00';

const entry = (id, date, extra = {}) => ({
  id, date, kind: 'expense', source: 'ソフト・素材', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount: 1000, ratio: 100, withholding: 0, evidence: '', ...extra,
});
const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });

async function open(store, extra) {
  const h = await openPage({ store, now: NOW, ...extra });
  await h.page.click('#tabs [data-tab="ledger"]');
  await h.page.click('#mfImp > summary');
  return h;
}

// The preview as text: one line per row, a tick as ☑/☐, a select as [value].
const view = (page) =>
  page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const cell = (td) => {
      const box = td.querySelector('input[type="checkbox"]');
      if (box) return box.checked ? '☑' : '☐';
      const sel = td.querySelector('select');
      if (sel) return `[${sel.value}]`;
      return td.textContent.trim();
    };
    return {
      msg: $('mfMsg').textContent,
      cls: [...$('mfMsg').classList].filter((c) => c === 'err' || c === 'ok').join(''),
      shown: !$('mfPreview').hidden,
      years: [...$('mfYear').options].map((o) => (o.selected ? '*' : '') + o.text),
      rows: [...$('mfBody').rows].map((tr) => [...tr.cells].map(cell).join('|')),
      add: $('mfAdd').textContent + ($('mfAdd').disabled ? ' (off)' : ''),
    };
  });

// Drags files made from these parts onto a target and drops them; returns whether each default was prevented.
const drop = (page, files, target = '#mfDrop') =>
  page.evaluate(
    ([files, target]) => {
      const dt = new DataTransfer();
      for (const f of files) dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: f.type || '' }));
      const el = document.querySelector(target);
      const fire = (type) => {
        const ev = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt });
        el.dispatchEvent(ev);
        return ev.defaultPrevented;
      };
      const enter = fire('dragenter');
      const over = fire('dragover');
      return { enter, over, lit: document.getElementById('mfDrop').classList.contains('over'), drop: fire('drop') };
    },
    [files, target],
  );
const part = (path, name = path.split('/').pop(), type = 'text/csv') => ({ name, type, b64: readFileSync(path).toString('base64') });
const settle = (page, text) => page.waitForFunction((t) => document.getElementById('mfMsg').textContent.includes(t), text);

export default function () {
  test('Shift_JIS and UTF-8 exports: decoded, merged without repeats, sorted, previewed', async () => {
    const h = await open(doc([entry('old', '2026-01-10', { kind: 'income', mfId: 'mfA003' })]));
    const { page } = h;
    assert.equal(await page.locator('#mfPreview').isVisible(), false);
    await page.setInputFiles('#mfFile', [SJIS, UTF8]);
    await settle(page, '行を読み込みました');
    const v = await view(page);
    assert.equal(v.msg, '9 行を読み込みました（振替・計算対象外など 5 行は除外）。');
    assert.equal(v.cls, '');
    assert.deepEqual(v.years, ['2025年の行', '*2026年の行', 'すべての年の行']);
    assert.deepEqual(v.rows, [
      '☑|2026/01/05|経費|Adobe Creative Cloud月額|事業・副業 / 仕入|6,480円|[通信費]',
      '☐|2026/01/07|経費|タクシー 東西交通|交通費 / タクシー|1,234円|[旅費交通費]',
      '取り込み済み|2026/01/10|収入|同人誌の売上イベント|事業・副業 / 売上|12,000円|—',
      '☐|2026/01/12|経費|スーパーマルイチ|食費 / 食料品|2,980円|[雑費]',
      '☑|2026/01/25|経費|ＩＤなしの書籍|事業・副業 / 書籍|1,100円|[新聞図書費]',
      '☑|2026/02/03|経費|<img src=x onerror=alert(1)>&amp;<i>メモ</i>|事業・副業 / <b>素材</b>|300円|[消耗品費]',
      '☐|2026/02/08|経費|喫茶ナナ|交際費 / 打ち合わせ|880円|[接待交際費]',
      '☑|2026/02/14|収入|ライター報酬|事業・副業 / 売上|25,000円|—',
    ]);
    assert.equal(v.add, '選んだ 4 件を記録に追加');
    assert.equal(await page.locator('#mfBody img, #mfBody b, #mfBody i').count(), 0);
    assert.equal(await page.locator('#mfBizRow').isVisible(), false);
    // Side-business rows carry the green bar; the row taken in before is in the secondary colour.
    const bars = await page.$$eval('#mfBody tr', (trs) => trs.map((tr) => getComputedStyle(tr.cells[0]).boxShadow !== 'none'));
    assert.deepEqual(bars, [true, false, true, false, true, true, false, true]);

    // All years, then side-business rows only; ticks of hidden rows stay.
    await page.selectOption('#mfYear', '');
    assert.equal((await view(page)).rows.length, 9);
    assert.equal((await view(page)).add, '選んだ 5 件を記録に追加');
    await page.check('#mfBizOnly');
    assert.equal((await view(page)).rows.length, 6);
    await page.click('#mfNone');
    assert.equal((await view(page)).add, '選んだ 0 件を記録に追加 (off)');
    await page.uncheck('#mfBizOnly');
    await page.click('#mfAll');
    assert.equal((await view(page)).add, '選んだ 8 件を記録に追加');
    await page.check('#mfBizOnly');
    await page.click('#mfNone');
    await page.uncheck('#mfBizOnly');
    assert.equal((await view(page)).add, '選んだ 3 件を記録に追加');

    // The same file again adds nothing and keeps the choices.
    await page.setInputFiles('#mfFile', [SJIS]);
    await settle(page, '0 行');
    const again = await view(page);
    assert.equal(again.msg, '0 行を読み込みました（振替・計算対象外など 5 行は除外）。');
    assert.equal(again.add, '選んだ 3 件を記録に追加');
    await h.close();
  });

  test('adding: one save with the entries, taken-in marks, the ledger and a later import', async () => {
    const h = await open(doc([entry('old', '2026-03-01')], { bizList: ['同人'] }));
    const { page } = h;
    await page.setInputFiles('#mfFile', [SJIS, UTF8]);
    await settle(page, '行を読み込みました');
    assert.equal(await page.locator('#mfBizRow').isVisible(), true);
    assert.deepEqual(await page.$$eval('#mfBiz option', (os) => os.map((o) => o.text)), ['指定しない', '同人']);
    await page.selectOption('#mfBiz', '同人');
    // A 2025 row ticked while 2026 is shown is neither counted nor added.
    await page.selectOption('#mfYear', '2025');
    assert.equal((await view(page)).add, '選んだ 1 件を記録に追加');
    await page.selectOption('#mfYear', '2026');
    assert.equal((await view(page)).add, '選んだ 5 件を記録に追加');
    await page.locator('#mfBody tr', { hasText: 'タクシー' }).locator('input').check();
    await page.locator('#mfBody tr', { hasText: 'Adobe' }).locator('select').selectOption('消耗品費');
    await page.locator('#mfBody tr', { hasText: 'ライター' }).locator('input').uncheck();
    assert.equal((await view(page)).add, '選んだ 5 件を記録に追加');
    await page.click('#mfAdd');
    const [saved] = await h.waitForSaves(1);
    assert.equal(h.saves().length, 1);
    const added = saved.entries.slice(1);
    assert.equal(saved.entries[0].id, 'old');
    assert.deepEqual(
      added.map((e) => [e.date, e.kind, e.amount, e.source, e.account, e.biz, e.mfId, e.ratio, e.currency]),
      [
        ['2026-01-05', 'expense', 6480, 'Adobe Creative Cloud', '消耗品費', '同人', 'mfA001', 100, 'JPY'],
        ['2026-01-07', 'expense', 1234, 'タクシー 東西交通', '旅費交通費', '同人', 'mfA002', 100, 'JPY'],
        ['2026-01-10', 'income', 12000, '同人誌の売上', undefined, '同人', 'mfA003', 100, 'JPY'],
        ['2026-01-25', 'expense', 1100, 'ＩＤなしの書籍', '新聞図書費', '同人', undefined, 100, 'JPY'],
        ['2026-02-03', 'expense', 300, '<img src=x onerror=alert(1)>&amp;', '消耗品費', '同人', 'mfB101', 100, 'JPY'],
      ],
    );
    assert.equal(added[0].memo, '月額 ・ 事業・副業/仕入');
    assert.equal(added[1].evidence, 'マネーフォワード ME（テストカード）');
    assert.ok(added.every((e) => /^e[0-9a-z]+$/.test(e.id) && e.updatedAt === new Date(NOW).toISOString()));
    assert.equal(new Set(added.map((e) => e.id)).size, 5);

    const v = await view(page);
    assert.equal(v.cls, 'ok');
    assert.equal(
      v.msg,
      '5 件を記録に追加しました。経費の「仕事で使った割合」は100%で入っています。私用と共用のものは、記録の一覧の「編集」から直してください。',
    );
    assert.equal(v.rows.filter((r) => r.startsWith('取り込み済み')).length, 5);
    assert.equal(v.add, '選んだ 0 件を記録に追加 (off)');
    // The rest of the page follows: the judgement's income now holds the imported income.
    assert.deepEqual(await peekTab(page, 'judge', '#fIncome'), ['12,000円']);

    // Closed and loaded again: rows with an identifier are taken in, the one without is offered again.
    await page.click('#mfCancel');
    assert.deepEqual([(await view(page)).shown, (await view(page)).msg], [false, '']);
    await page.setInputFiles('#mfFile', [SJIS]);
    await settle(page, '行を読み込みました');
    const rows = (await view(page)).rows;
    assert.equal(rows.filter((r) => r.startsWith('取り込み済み')).length, 3);
    assert.ok(rows.includes('☑|2026/01/25|経費|ＩＤなしの書籍|事業・副業 / 書籍|1,100円|[新聞図書費]'));
    await h.close();
  });

  test('rows of another year end the message with the hint; a refused save changes nothing', async () => {
    const h = await open(null);
    const { page } = h;
    await page.setInputFiles('#mfFile', [UTF8]);
    await settle(page, '行を読み込みました');
    await page.selectOption('#mfYear', '2025');
    assert.equal((await view(page)).add, '選んだ 1 件を記録に追加');

    await page.evaluate(() => {
      window.webkit.messageHandlers.store.postMessage = () => {
        throw new Error('gone');
      };
    });
    await page.click('#mfAdd');
    let v = await view(page);
    assert.deepEqual([v.msg, v.cls], ['保存できませんでした。もう一度試してください。', 'err']);
    assert.equal(v.rows[0], '☑|2025/12/28|経費|ドメイン更新, 1年"example.jp"|事業・副業 / 通信費|1,650円|[通信費]');
    assert.equal(v.add, '選んだ 1 件を記録に追加');
    assert.equal(await page.locator('#demoNotice').isVisible(), true);
    assert.equal(h.saves().length, 0);

    await h.reload();
    await page.click('#tabs [data-tab="ledger"]');
    await page.click('#mfImp > summary');
    await page.setInputFiles('#mfFile', [UTF8]);
    await settle(page, '行を読み込みました');
    await page.selectOption('#mfYear', '2025');
    await page.click('#mfAdd');
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries.map((e) => [e.date, e.mfId]), [['2025-12-28', 'mfZ900']]);
    v = await view(page);
    assert.equal(
      v.msg,
      '1 件を記録に追加しました（2025年分。右上の「対象の年」で切り替えると見られます）。経費の「仕事で使った割合」は100%で入っています。私用と共用のものは、記録の一覧の「編集」から直してください。',
    );
    assert.equal(await page.locator('#demoNotice').isVisible(), false);
    await h.close();
  });

  test('bad input: clear messages, and the preview stays as it was', async () => {
    const h = await open(null);
    const { page } = h;
    await page.setInputFiles('#mfFile', [join(FIX, 'notes.txt')]);
    await settle(page, 'CSV ファイル');
    assert.deepEqual([(await view(page)).msg, (await view(page)).cls, (await view(page)).shown], ['CSV ファイル（.csv）を選んでください。', 'err', false]);

    await page.setInputFiles('#mfFile', [join(FIX, 'empty.csv'), join(FIX, 'other.csv')]);
    await settle(page, '中身が空');
    let v = await view(page);
    assert.deepEqual([v.msg, v.cls, v.shown], [
      'empty.csv：中身が空です / other.csv：マネーフォワード ME の家計簿の CSV ではないようです（「日付」「金額（円）」の列が見つかりません）',
      'err',
      false,
    ]);
    await page.setInputFiles('#mfFile', [UTF8]);
    await settle(page, '6 行を');
    const before = (await view(page)).rows;

    // Exactly 20 MiB is read; one byte more is refused; an unreadable file is named; a text file is left out.
    await page.evaluate(() => {
      const read = File.prototype.arrayBuffer;
      File.prototype.arrayBuffer = function () {
        return this.name === 'bad.csv' ? Promise.reject(new DOMException('gone', 'NotReadableError')) : read.call(this);
      };
    });
    const limit = 20 * 1024 * 1024;
    const head = '日付,金額,ID\n2026/3/1,-700,mfC1\n';
    await page.evaluate(
      ([limit, head]) => {
        const dt = new DataTransfer();
        const bytes = new TextEncoder().encode(head);
        const pad = (n) => new Uint8Array(n - bytes.length).fill(10);
        dt.items.add(new File([bytes, pad(limit)], 'exact.csv', { type: 'text/csv' }));
        dt.items.add(new File([bytes, pad(limit + 1)], 'big.csv', { type: 'text/csv' }));
        dt.items.add(new File(['x'], 'bad.csv', { type: 'text/csv' }));
        dt.items.add(new File(['x'], 'memo.txt', { type: 'text/plain' }));
        document.getElementById('mfDrop').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
      },
      [limit, head],
    );
    await settle(page, '1 行');
    v = await view(page);
    assert.deepEqual([v.msg, v.cls], ['1 行を読み込みました。 big.csv：ファイルが大きすぎます / bad.csv：読み取れませんでした', 'err']);
    assert.equal(v.rows.length, before.length + 1);

    await page.setInputFiles('#mfFile', [join(FIX, 'notes.txt')]);
    await settle(page, 'CSV ファイル');
    v = await view(page);
    assert.equal(v.msg, 'CSV ファイル（.csv）を選んでください。');
    assert.deepEqual([v.shown, v.rows.length], [true, before.length + 1]);
    await h.close();
  });

  test('drop zone, overlapping batches and the document-wide drop guard', async () => {
    const h = await open(null);
    const { page } = h;
    const res = await drop(page, [part(SJIS)]);
    assert.deepEqual(res, { enter: true, over: true, lit: true, drop: true });
    await settle(page, '行を読み込みました');
    assert.equal(await page.locator('#mfDrop.over').count(), 0);
    assert.equal((await view(page)).rows.length, 5);

    // Two batches in one go: the second waits and repeats no row of the first.
    await page.click('#mfCancel');
    const both = [part(SJIS), part(UTF8)];
    await page.evaluate((files) => {
      const fire = (list) => {
        const dt = new DataTransfer();
        for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
        document.getElementById('mfDrop').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
      };
      fire(files);
      fire(files);
    }, both);
    await settle(page, '0 行');
    const v = await view(page);
    assert.equal(v.msg, '0 行を読み込みました（振替・計算対象外など 5 行は除外）。');
    await page.selectOption('#mfYear', '');
    assert.equal((await view(page)).rows.length, 9);

    // Elsewhere on the page a dropped file is refused and nothing loads.
    await page.click('#mfCancel');
    const outside = await drop(page, [part(SJIS)], '#tab-ledger');
    assert.deepEqual(outside, { enter: false, over: true, lit: false, drop: true });
    await page.waitForTimeout(100);
    assert.deepEqual([(await view(page)).msg, (await view(page)).shown], ['', false]);
    await h.close();
  });

  test('imported rows join the ledger; an imported entry edited in the form is still taken in', async () => {
    const h = await open(doc([entry('old', '2026-03-01')]));
    const { page } = h;
    const ledger = () =>
      page.evaluate(() => ({
        rows: [...document.querySelectorAll('#ledgerBody tr')].map((tr) => tr.innerText.replace(/\s+/g, ' ').trim()),
        count: document.getElementById('ledgerCount').textContent,
        sum: document.getElementById('ledgerSum').innerText.replace(/\s+/g, ' ').trim(),
      }));
    assert.deepEqual([(await ledger()).count, (await ledger()).sum], ['1件', '収入 0円 経費 1,000円 所得 −1,000円']);
    await page.setInputFiles('#mfFile', [SJIS]);
    await settle(page, '行を読み込みました');
    await page.click('#mfAdd');
    const [saved] = await h.waitForSaves(1);
    const adobe = saved.entries.find((e) => e.mfId === 'mfA001');
    // The side-business rows, ticked from the start, are added beside the stored entry.
    const after = await ledger();
    assert.deepEqual([after.count, after.sum], ['4件', '収入 12,000円 経費 8,580円 所得 3,420円']);
    for (const source of ['Adobe Creative Cloud', '同人誌の売上', 'ＩＤなしの書籍', 'ソフト・素材']) {
      assert.equal(after.rows.filter((r) => r.includes(source)).length, 1, source);
    }
    await page.click(`[data-edit="${adobe.id}"]`);
    await page.fill('#eAmt', '7000');
    await page.click('#saveBtn');
    const [, edited] = await h.waitForSaves(2);
    const again = edited.entries.find((e) => e.id === adobe.id);
    assert.deepEqual([again.amount, again.mfId], [7000, 'mfA001']);
    assert.equal((await ledger()).sum, '収入 12,000円 経費 9,100円 所得 2,900円');
    await page.click('#mfCancel');
    await page.setInputFiles('#mfFile', [SJIS]);
    await settle(page, '行を読み込みました');
    const adobeRow = (await view(page)).rows.find((r) => r.includes('Adobe'));
    assert.ok(adobeRow.startsWith('取り込み済み|2026/01/05'), adobeRow);
    await h.close();
  });
}
