// The ledger's evidence files and search in the built page: the clip and the row of file names,
// opening a file through the host, the search fields alone, together and with the filter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const NOW = '2026-11-02T09:00:00';
const HOSTILE = '<img src=x onerror=alert(1)>.pdf';
const file = (name, size) => ({ path: `証憑/2026/20260401_1000_AWS_${name}`, name, size, sha256: 'ab'.repeat(32) });
const entry = (id, date, kind, source, amount, extra = {}) => ({
  id, date, kind, source, memo: '', currency: 'JPY', foreign: null, fx: null, amount, ratio: 100, withholding: 0,
  evidence: '', ...(kind === 'expense' ? { account: '通信費' } : {}), ...extra,
});
const STORE = {
  app: 'tamarino', version: 2, savedAt: '2026-11-01T00:00:00.000Z', settings: {},
  entries: [
    entry('i1', '2026-03-01', 'income', 'ｎｏｔｅ', 1000),
    entry('i2', '2026-03-31', 'income', 'BOOTH', 5000),
    entry('x1', '2026-04-01', 'expense', 'AWS', 1000, { files: [file('invoice.pdf', 20480), file(HOSTILE, 900)] }),
    entry('x2', '2026-12-31', 'expense', 'ドメイン・サーバー', 30000),
    entry('x3', '2026-06-15', 'expense', 'ｱﾏｿﾞﾝ', 4999),
  ],
};

async function open() {
  const h = await openPage({ store: STORE, now: NOW });
  await h.page.click('#tabs [data-tab="ledger"]');
  return h;
}

const dates = (page) => page.$$eval('#ledgerBody tr:not(.files-row)', (trs) => trs.map((tr) => tr.cells[0].textContent));
const sums = (page) => page.$$eval('#ledgerSum b', (bs) => bs.map((b) => b.textContent).join(' '));
const FIELDS = { from: 'searchFrom', to: 'searchTo', min: 'searchMin', max: 'searchMax', party: 'searchParty' };

// Types every field (empty where not given); each keystroke draws the list again.
async function search(page, q) {
  for (const [k, id] of Object.entries(FIELDS)) await page.fill('#' + id, q[k] ?? '');
}

export default function () {
  test('ledger clip: count, names as text in a row shown by the keyboard, a name opens its file, open across renders', async () => {
    const h = await open();
    const { page } = h;
    const clip = page.getByRole('button', { name: '添付ファイル（2件）' });
    assert.equal(await page.locator('#ledgerBody [data-clip]').count(), 1, 'only the entry with files has a clip');
    assert.equal(await clip.getAttribute('aria-expanded'), 'false');
    assert.equal(await page.locator('#files-x1').isVisible(), false);

    await clip.focus();
    await page.keyboard.press('Enter');
    assert.equal(await clip.getAttribute('aria-expanded'), 'true');
    const names = page.locator('#files-x1 [data-evidence]');
    assert.deepEqual(await names.allTextContents(), ['invoice.pdf', HOSTILE]);
    assert.deepEqual(await page.locator('#files-x1 .num').allTextContents(), ['20 KB', '900 B']);
    assert.equal(await page.locator('#ledgerBody img').count(), 0);

    await names.nth(1).click();
    await names.nth(0).focus();
    await page.keyboard.press('Enter');
    assert.deepEqual(h.messages.filter((m) => m.op === 'openEvidence'), [
      { op: 'openEvidence', path: file(HOSTILE).path },
      { op: 'openEvidence', path: file('invoice.pdf').path },
    ]);

    await page.selectOption('#ledgerFilter', 'k:expense');
    assert.equal(await page.locator('#files-x1').isVisible(), true, 'still open after the list was drawn again');
    await clip.click();
    assert.equal(await page.locator('#files-x1').isVisible(), false);
    await h.close();
  });

  test('ledger search: inclusive ranges, width and case folding, combined with each other and the filter; count and sums follow', async () => {
    const h = await open();
    const { page } = h;
    // [search, filter, dates shown newest first, sums 収入 経費 所得 or null]
    const cases = [
      [{ from: '2026-03-31', to: '2026-04-01' }, '*', ['2026-04-01', '2026-03-31'], '5,000円 1,000円 4,000円'],
      [{ min: '1000', max: '5000' }, '*', ['2026-06-15', '2026-04-01', '2026-03-31', '2026-03-01'], '6,000円 5,999円 1円'],
      [{ min: '１，０００', max: '4,999円' }, '*', ['2026-06-15', '2026-04-01', '2026-03-01'], null],
      [{ party: 'ＮＯＴＥ' }, '*', ['2026-03-01'], '1,000円 0円 1,000円'],
      [{ party: ' アマゾン ' }, '*', ['2026-06-15'], null],
      [{ party: 'aws', from: '2026-04-01', max: '1000' }, '*', ['2026-04-01'], null],
      [{ max: '5000' }, 'k:expense', ['2026-06-15', '2026-04-01'], '0円 5,999円 −5,999円'],
      [{ min: '30000' }, 's:ドメイン・サーバー', ['2026-12-31'], null],
      [{ min: '30000' }, 'k:income', [], '0円 0円 0円'],
    ];
    for (const [q, filter, shown, sum] of cases) {
      const label = JSON.stringify([q, filter]);
      await page.selectOption('#ledgerFilter', filter);
      await search(page, q);
      if (shown.length) assert.deepEqual(await dates(page), shown, label);
      else assert.equal(await page.textContent('#ledgerBody'), '条件に合う記録はありません。', label);
      assert.equal(await page.textContent('#ledgerCount'), `${shown.length}件（全5件）`, label);
      if (sum) assert.equal(await sums(page), sum, label);
      assert.match(await page.textContent('#ledgerSum'), /絞り込み中の合計です。/, label);
    }
    await h.close();
  });

  test('ledger search: an unreadable amount is marked and ignored, a reversed range says so, the clear button empties every field', async () => {
    const h = await open();
    const { page } = h;
    assert.equal(await page.isDisabled('#searchClear'), true);
    await search(page, { min: '千円' });
    assert.equal(await page.getAttribute('#searchMin', 'aria-invalid'), '');
    assert.equal(await page.textContent('#ledgerCount'), '5件');

    await search(page, { from: '2026-05-01', to: '2026-04-30' });
    assert.equal(await page.textContent('#ledgerBody'), '日付の「から」が「まで」より後になっています。');
    await search(page, { min: '5000', max: '4999', party: 'x' });
    assert.equal(await page.textContent('#ledgerBody'), '金額の「以上」が「以下」より大きくなっています。');

    await page.click('#searchClear');
    assert.deepEqual(await Promise.all(Object.values(FIELDS).map((id) => page.inputValue('#' + id))), ['', '', '', '', '']);
    assert.equal(await page.textContent('#ledgerCount'), '5件');
    assert.equal(await page.isDisabled('#searchClear'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'searchFrom');
    assert.doesNotMatch(await page.textContent('#ledgerSum'), /絞り込み中/);
    await h.close();
  });
}
