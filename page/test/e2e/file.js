// Filing guide in the built page: the tab follows the judgement, the cards and their marks, the
// consumption-only lead, links that open outside, and leaving the tab when it disappears.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const income = (id, amount, date, extra = {}) => ({
  id, date, kind: 'income', source: 'コンテンツ販売（noteなど）', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount, ratio: 100, withholding: 0, evidence: '', ...extra,
});
const NOW = '2026-12-20T09:00:00';

const cards = (page) =>
  page.$$eval('#fileOpts .opt-card', (els) =>
    els.map((el) => ({
      fit: el.classList.contains('fit'),
      tags: [...el.querySelectorAll('.tag')].map((t) => t.textContent),
      name: el.querySelector('h3').textContent,
      button: `${el.querySelector('a').className}|${el.querySelector('a').textContent}`,
      rel: el.querySelector('a').rel,
      target: el.querySelector('a').target,
    })));

export default function () {
  test('nothing to file: no tab; 250,000 of miscellaneous income: the guide with two fitting cards', async () => {
    let h = await openPage({ store: doc([income('a', 150000, '2026-05-01')]), now: NOW });
    assert.equal(await h.page.isVisible('#fileTabBtn'), false);
    await h.close();

    h = await openPage({ store: doc([income('a', 250000, '2026-05-01', { memo: '<img src=x onerror=alert(1)>' })]), now: NOW });
    const { page } = h;
    await page.click('#fileTabBtn');
    assert.equal(await page.textContent('#fileTitle'), '2026年分の提出のしかた');
    assert.equal(await page.textContent('#fileLead'), 'この年は確定申告書（雑所得）を提出します。提出期限は 2027年3月15日 です。タマリノには申告書を送る機能がないため、下の3つのどれかで提出します。');
    assert.deepEqual(await page.$$eval('#fileLead b', (bs) => bs.map((b) => b.textContent)), ['確定申告書（雑所得）', '2027年3月15日']);
    assert.equal(await page.isVisible('#fileConsLi'), false);
    assert.equal(await page.isVisible('#filePrNote'), false);
    assert.deepEqual(await cards(page), [
      { fit: true, tags: ['あなたの状況に合う', '無料'], name: '国税庁の確定申告書等作成コーナー', button: 'btn primary|作成コーナーを開く', rel: 'noopener noreferrer', target: '_blank' },
      { fit: true, tags: ['あなたの状況に合う', '副業の申告は無料'], name: 'マネーフォワード クラウド確定申告アプリ', button: 'btn primary|アプリの案内を見る', rel: 'noopener noreferrer', target: '_blank' },
      { fit: false, tags: ['有料'], name: 'マネーフォワード クラウド確定申告', button: 'btn|料金と機能を見る', rel: 'noopener noreferrer', target: '_blank' },
    ]);
    assert.equal(await page.locator('#fileOpts h3 wbr').count(), 1);

    // A card's link opens in the browser through the bridge; the view stays on the page.
    const url = page.url();
    await page.click('#fileOpts .opt-card:nth-child(2) a');
    await h.settled();
    assert.deepEqual(h.messages.filter((m) => m.op === 'open'), [{ op: 'open', url: 'https://biz.moneyforward.com/support/ca-app/' }]);
    assert.equal(page.url(), url);
    assert.equal(h.context.pages().length, 1);

    await page.click('.file-go a');
    assert.equal(await page.getAttribute('#tabs [data-tab="report"]', 'aria-selected'), 'true');
    await h.close();
  });

  test('invoice registration below the line: the consumption-tax return alone, with its own deadline', async () => {
    const h = await openPage({ store: doc([income('a', 120000, '2026-05-01')], { years: { 2026: { invoice: true } } }), now: NOW });
    const { page } = h;
    await page.click('#fileTabBtn');
    assert.equal(await page.textContent('#fileLead'), 'この年は消費税の申告書を提出します。提出期限は 2027年3月31日 です。タマリノには申告書を送る機能がないため、下の3つのどれかで提出します。');
    assert.equal(await page.isVisible('#fileConsLi'), true);
    assert.deepEqual((await cards(page)).map((k) => k.fit), [true, false, true]);
    await h.close();
  });

  test('a year change that removes the guide moves the view to the judgement tab', async () => {
    const h = await openPage({ store: doc([income('a', 250000, '2026-05-01'), income('b', 1000, '2027-05-01')]), now: NOW });
    const { page } = h;
    await page.click('#fileTabBtn');
    await page.selectOption('#year', '2027');
    assert.equal(await page.isVisible('#fileTabBtn'), false);
    assert.equal(await page.getAttribute('#tabs [data-tab="judge"]', 'aria-selected'), 'true');
    assert.equal(await page.isVisible('#tab-judge'), true);
    assert.equal(await page.isVisible('#tab-file'), false);
    await h.close();
  });
}
