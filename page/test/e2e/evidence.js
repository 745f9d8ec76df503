// Evidence files in the built page: the backup panel's check and guidance, the index CSV.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, inventFile } from '../../testing/harness.js';

const NOW = '2026-11-02T09:00:00';
const SHA = 'ab'.repeat(32);
const file = (name, extra = {}) => ({ path: `証憑/2026/20261031_110000_x_${name}`, name, size: 2048, sha256: SHA, ...extra });
const entry = (id, extra = {}) => ({
  id, date: '2026-10-31', kind: 'expense', source: 'ドメイン屋', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount: 110000, ratio: 100, withholding: 0, evidence: '', ...extra,
});
const doc = (entries) => ({ app: 'tamarino', version: 2, savedAt: '2026-11-01T00:00:00.000Z', entries, settings: {} });
const HOSTILE = '<img src=x onerror=alert(1)>.pdf';

// Until the fake host has the messages the page sent so far and its answers ran.
async function until(h, test, what) {
  for (let i = 0; i < 200 && !test(); i++) await new Promise((r) => setTimeout(r, 10));
  assert.ok(test(), what);
  await h.settled();
}
const ops = (h, op) => h.messages.filter((m) => m.op === op);
const retired = (h) => ops(h, 'retireEvidence').map((m) => m.path);
const listed = (page) => page.$$eval('#attachList li', (lis) => lis.map((li) => li.innerText.replace(/\s+/g, ' ')));

async function ledger(store) {
  const h = await openPage({ store, now: NOW });
  await h.page.click('#tabs [data-tab="ledger"]');
  return h;
}

export default function () {
  test('form: an edit shows the files as text; one attached, one opened, one removed; the save retires the removed one only', async () => {
    const a = file(HOSTILE);
    const b = file('b.pdf', { size: 5 * 1024 * 1024 });
    const h = await ledger(doc([entry('e1', { files: [a, b] })]));
    const { page } = h;
    assert.equal(await page.isVisible('#attachList'), false);
    await page.click('[data-edit="e1"]');
    assert.deepEqual(await listed(page), [`${HOSTILE} 2.0 KB 外す`, 'b.pdf 5.0 MB 外す']);
    assert.equal(await page.locator('#attachList img').count(), 0);

    h.attachAnswer = (msg) => [{ ...inventFile(msg), name: '<b>c</b>.pdf' }];
    await page.click('#attachBtn');
    await until(h, () => ops(h, 'attach').length === 1, 'attach sent');
    const [sent] = ops(h, 'attach');
    assert.deepEqual({ ...sent, req: typeof sent.req }, { op: 'attach', req: 'string', date: '2026-10-31', amount: '110000', party: 'ドメイン屋' });
    await page.locator('#attachList li').nth(2).waitFor();
    const c = { ...inventFile(sent), name: '<b>c</b>.pdf' };
    assert.equal(await page.textContent('#attachList li:nth-child(3) [data-evidence]'), '<b>c</b>.pdf');
    assert.equal(await page.textContent('#calcLine'), '1件のファイルを添付しました。記録を保存すると残ります。');

    await page.click('#attachList [data-evidence] >> nth=1');
    assert.deepEqual(h.messages.at(-1), { op: 'openEvidence', path: b.path });
    await page.click(`[data-unattach="${a.path}"]`);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.unattach), b.path, 'the focus stays in the list');
    assert.deepEqual(retired(h), [], 'nothing retired at the remove click');

    await page.click('#saveBtn');
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries[0].files, [b, c]);
    await until(h, () => retired(h).length > 0, 'retired after the save');
    assert.deepEqual(retired(h), [a.path]);
    assert.ok(h.messages.findIndex((m) => m.op === 'save') < h.messages.findIndex((m) => m.op === 'retireEvidence'));
    assert.equal(await page.isVisible('#attachList'), false, 'the form was reset');
    assert.equal(await page.textContent('#calcLine'), '保存しました。');
    await h.close();
  });

  test('form: 編集をやめる keeps the entry files and retires only what was attached; so does leaving a new entry', async () => {
    const a = file('a.pdf');
    const h = await ledger(doc([entry('e1', { files: [a] }), entry('e2', { date: '2026-10-01' })]));
    const { page } = h;
    await page.click('[data-edit="e1"]');
    await page.click(`[data-unattach="${a.path}"]`);
    await page.click('#attachBtn');
    await page.locator('#attachList li').waitFor();
    const x = inventFile(ops(h, 'attach')[0], 1);
    await page.click('#cancelEdit');
    await until(h, () => retired(h).length > 0, 'the attached file retired');
    assert.deepEqual(retired(h), [x.path]);

    // A new entry's attached file: the form is left for an edit without saving.
    await page.fill('#eAmt', '500');
    await page.click('#attachBtn');
    await until(h, () => ops(h, 'attach').length === 2, 'second attach');
    await page.locator('#attachList li').waitFor();
    const y = inventFile(ops(h, 'attach')[1], 2);
    await page.click('[data-edit="e2"]');
    await until(h, () => retired(h).length === 2, 'the new entry file retired');
    assert.deepEqual(retired(h), [x.path, y.path]);
    assert.equal(await page.isVisible('#attachList'), false);
    assert.equal(h.saves().length, 0);
    await h.close();
  });

  test('ledger: a file the host does not find says so beside its name, on the clip and when clicked', async () => {
    const a = file('a.pdf');
    const b = file('b.pdf');
    const h = await ledger(doc([entry('e1', { files: [a, b] })]));
    const { page } = h;
    await until(h, () => ops(h, 'missingEvidence').length === 1, 'the check after start');
    assert.deepEqual(ops(h, 'missingEvidence')[0].paths, [a.path, b.path]);
    const answer = (paths, exact) => page.evaluate(([p, x]) => window.__nativeEvidenceMissing(p, x), [paths, exact]);
    await answer([a.path], true);
    assert.equal(await page.getAttribute('[data-clip="e1"]', 'title'), '添付ファイル（2件、うち1件はファイルが見つかりません）');
    await page.click('[data-clip="e1"]');
    const notes = () => page.$$eval('#files-e1 li', (lis) => lis.map((li) => li.querySelector('.missing-note')?.textContent ?? ''));
    assert.deepEqual(await notes(), ['ファイルが見つかりません', '']);
    await page.click(`[data-evidence="${a.path}"]`);
    const said = 'このファイルは証憑フォルダに見つかりません。移したり消したりしていないか確かめ、すべてのバックアップがあればそこから戻してください。';
    assert.deepEqual(await notes(), [said, '']);
    assert.equal(await page.getAttribute('#files-e1 li .missing-note', 'role'), 'status');
    // A file that went since the start: the host answers the click.
    await page.click(`[data-evidence="${b.path}"]`);
    await until(h, () => ops(h, 'openEvidence').length === 2, 'two opens');
    await answer([b.path], false);
    assert.deepEqual(await notes(), ['ファイルが見つかりません', said]);
    // Both back again.
    await answer([], true);
    assert.deepEqual(await notes(), ['', '']);
    await h.close();
  });

  test('ledger: an entry deleted with files retires each file once, and only after its delete was accepted', async () => {
    const a = file('a.pdf');
    const b = file('b.pdf');
    const h = await ledger(doc([entry('e1', { files: [a, b] }), entry('e2', { date: '2026-10-01' })]));
    const { page } = h;
    // A host that refuses saves: the delete fails and nothing is retired.
    await page.evaluate(() => {
      const box = window.webkit.messageHandlers.store;
      const send = box.postMessage.bind(box);
      window.__refuse = true;
      box.postMessage = (m) => {
        // The save comes already in JSON text form.
        if (window.__refuse && typeof m === 'string' && JSON.parse(m).op === 'save') throw new Error('gone');
        return send(m);
      };
    });
    await page.click('[data-del="e1"]');
    await page.click('[data-del="e1"]');
    assert.equal(await page.textContent('[data-del="e1"]'), '失敗');
    await page.evaluate(() => (window.__refuse = false));
    await page.click('[data-del="e1"]');
    await page.click('[data-del="e1"]');
    await h.waitForSaves(1);
    await until(h, () => retired(h).length === 2, 'two retires');
    // The check after start, if it came before the delete, is not part of this.
    assert.deepEqual(
      h.messages.map((m) => m.op).filter((op) => op !== 'missingEvidence'),
      ['save', 'retireEvidence', 'retireEvidence'],
    );
    assert.deepEqual(retired(h), [a.path, b.path]);
    await h.close();
  });

  test('form: attaching needs a date and an amount; a failure or a cancel leaves the entry as it was', async () => {
    const a = file('a.pdf');
    const h = await ledger(doc([entry('e1', { files: [a] })]));
    const { page } = h;
    await page.click('#attachBtn'); // a new entry: no amount yet
    assert.equal(await page.textContent('#calcLine'), '日付と金額を入れてから添付してください。');
    await page.fill('#eAmt', '500');
    await page.fill('#eDate', '');
    await page.click('#attachBtn');
    assert.equal(await page.textContent('#calcLine'), '日付と金額を入れてから添付してください。');
    await h.settled();
    assert.deepEqual(ops(h, 'attach'), []);

    await page.click('[data-edit="e1"]');
    h.attachAnswer = { error: 'ディスクがいっぱいです' };
    await page.click('#attachBtn');
    await until(h, () => ops(h, 'attach').length === 1, 'attach sent');
    await page.waitForFunction(() => !document.getElementById('attachBtn').disabled);
    assert.equal(await page.textContent('#calcLine'), '添付できませんでした（ディスクがいっぱいです）。');
    h.attachAnswer = [];
    await page.click('#attachBtn');
    await until(h, () => ops(h, 'attach').length === 2, 'second attach sent');
    await page.waitForFunction(() => !document.getElementById('attachBtn').disabled);
    assert.deepEqual(await listed(page), ['a.pdf 2.0 KB 外す']);
    await page.click('#saveBtn');
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries[0].files, [a]);
    assert.deepEqual(retired(h), []);
    await h.close();
  });

  test('backup panel: the check lists changed and missing files as text; the rule link opens outside', async () => {
    const h = await openPage({ store: doc([entry('e1')]), now: NOW });
    const { page } = h;
    await page.click('#tabs [data-tab="setup"]');
    await page.click('#verifyEvidence');
    await h.settled();
    assert.equal(await page.textContent('#verifyMsg'), 'まだ確認するファイルがありません。');

    h.verifyAnswer = { checked: 3, changed: ['証憑/2026/<b>x</b>.pdf'], missing: ['証憑/2026/gone.pdf'] };
    await page.click('#verifyEvidence');
    await h.settled();
    assert.equal(
      await page.textContent('#verifyMsg'),
      '3件のファイルを確認しました。添付したときから変わったファイルが1件、見つからないファイルが1件あります。',
    );
    assert.deepEqual(await page.locator('#verifyList li').allTextContents(), ['証憑/2026/<b>x</b>.pdf', '証憑/2026/gone.pdf']);
    assert.equal(await page.locator('#verifyList b').count(), 0);
    assert.deepEqual(h.messages.map((m) => m.op), ['verifyEvidence', 'verifyEvidence']);

    h.verifyAnswer = { checked: 3, changed: [], missing: [] };
    await page.click('#verifyEvidence');
    await h.settled();
    assert.match(await page.textContent('#verifyMsg'), /^3件のファイルを確認しました。変わったファイルも/);
    assert.equal(await page.locator('#verifyList li').count(), 0);

    await page.click('.evidence-part a');
    assert.deepEqual(h.messages.at(-1), { op: 'open', url: 'https://www.nta.go.jp/law/joho-zeikaishaku/sonota/jirei/0021006-031.htm' });
    await h.close();
  });

  test('report: the evidence index is saved as shoukou_<year>.csv, and not in sample mode', async () => {
    const sample = await openPage({ store: null, now: NOW });
    await sample.page.click('#tabs [data-tab="report"]');
    await sample.page.click('#dlEvidence');
    assert.deepEqual(sample.messages, []);
    await sample.close();

    const h = await openPage({ store: doc([entry('e1', { files: [file('a.pdf'), file('b.pdf')] }), entry('e2')]), now: NOW });
    await h.page.click('#tabs [data-tab="report"]');
    await h.page.click('#dlEvidence');
    await h.settled();
    const sent = h.messages.at(-1);
    assert.equal(sent.op, 'export');
    assert.equal(sent.name, 'shoukou_2026.csv');
    const lines = sent.text.split('\r\n');
    assert.equal(lines.length, 3);
    assert.equal(lines[1], `2026-10-31,110000,ドメイン屋,経費,,${file('a.pdf').path},${SHA}`);
    assert.equal(await h.page.textContent('#csvMsg'), '書き出しました。');
    await h.close();
  });
}
