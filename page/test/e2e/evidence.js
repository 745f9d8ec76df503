// Evidence files in the built page: the backup panel's check and guidance, the index CSV.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const NOW = '2026-11-02T09:00:00';
const SHA = 'ab'.repeat(32);
const file = (name, extra = {}) => ({ path: `証憑/2026/20261031_110000_x_${name}`, name, size: 2048, sha256: SHA, ...extra });
const entry = (id, extra = {}) => ({
  id, date: '2026-10-31', kind: 'expense', source: 'ドメイン屋', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount: 110000, ratio: 100, withholding: 0, evidence: '', ...extra,
});
const doc = (entries) => ({ app: 'tamarino', version: 2, savedAt: '2026-11-01T00:00:00.000Z', entries, settings: {} });

export default function () {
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
