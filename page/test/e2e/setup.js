// Situation screen in the built page: questions, the second employer's salary, the municipality,
// and the custom-name chips.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, peekTab } from '../../testing/harness.js';

const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const income = (id, amount, extra = {}) => ({
  id, date: '2026-04-01', kind: 'income', source: 'アフィリエイト', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount, ratio: 100, withholding: 0, evidence: '', ...extra,
});
const NOW = '2026-06-01T09:00:00';

async function open(store, opts = {}) {
  const h = await openPage({ store, now: NOW, ...opts });
  await h.page.click('#tabs [data-tab="setup"]');
  return h;
}

// The question rows as "key:answer", with the salary box where it stands.
const rows = (page) =>
  page.evaluate(() =>
    [...document.getElementById('qs').children]
      .filter((el) => !el.hidden)
      .map((el) => (el.id === 'subSalBox' ? 'box' : `${el.dataset.key}:${el.querySelector('[aria-pressed="true"]').textContent}`)),
  );
const answer = (page, key, v) => page.click(`[data-q="${key}"][data-v="${v}"]`);
// The judgement tab as it shows when opened.
const verdict = async (page) => (await peekTab(page, 'judge', '#verdicts > :first-child .verdict-v'))[0];
const why = async (page) => (await peekTab(page, 'judge', '#why li')).join('\n');
const lastSettings = (h) => h.saves().at(-1).settings;

export default function () {
  test('questions: multiSal under yearEnd when it is no, the salary box under multiSal when that is yes', async () => {
    const h = await open(doc([income('a', 100000)]), { fakeTimers: true });
    const { page } = h;
    assert.deepEqual(await rows(page), ['yearEnd:はい', 'otherFiling:いいえ', 'furusato:いいえ', 'itch:いいえ']);
    assert.ok(!(await page.locator('#subSalBox').isVisible()));
    assert.equal(await page.locator('.yn').first().getAttribute('aria-labelledby'), 'q-yearEnd');
    assert.equal(await verdict(page), '不要');

    await answer(page, 'yearEnd', 0);
    assert.deepEqual(await rows(page), ['yearEnd:いいえ', 'multiSal:いいえ', 'otherFiling:いいえ', 'furusato:いいえ', 'itch:いいえ']);
    assert.ok(!(await page.locator('#subSalBox').isVisible()));
    assert.equal(await verdict(page), '必要');
    assert.match(await why(page), /年末調整を受けていない給与があるため/);

    await answer(page, 'multiSal', 1);
    assert.deepEqual(await rows(page), ['yearEnd:いいえ', 'multiSal:はい', 'box', 'otherFiling:いいえ', 'furusato:いいえ', 'itch:いいえ']);
    assert.match(await why(page), /年末調整をしていない側の給与の年収を「状況」タブで入れると判定できます/);
    assert.equal(await page.locator('[data-q="multiSal"][data-v="1"]').evaluate((b) => getComputedStyle(b).fontWeight), '700');

    await answer(page, 'yearEnd', 1);
    assert.deepEqual(await rows(page), ['yearEnd:はい', 'otherFiling:いいえ', 'furusato:いいえ', 'itch:いいえ']);
    assert.ok(!(await page.locator('#subSalBox').isVisible()));
    assert.equal(await verdict(page), '不要');
    await page.clock.runFor(300);
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual([saved.settings.q.yearEnd, saved.settings.q.multiSal], [true, true], 'the multiSal answer is kept');
    await h.close();
  });

  test('salary: stored 400 ms after the last keystroke, rounded, 0 below zero, null when emptied', async () => {
    const h = await open(doc([income('a', 100000)], { q: { yearEnd: false, multiSal: true } }), { fakeTimers: true });
    const { page } = h;
    const sub = page.locator('#subSal');
    await sub.fill('150000.6');
    await page.clock.runFor(399);
    assert.match(await why(page), /入れると判定できます/, 'nothing stored before the pause');
    await page.clock.runFor(1);
    assert.match(await why(page), /年末調整をしていない給与 150,001円 と給与以外の所得 100,000円 の合計が 250,001円/);
    await page.clock.runFor(300);
    await h.waitForSaves(1);
    assert.equal(lastSettings(h).years['2026'].subSal, 150001);

    await sub.fill('-20');
    await page.clock.runFor(700);
    await h.waitForSaves(2);
    assert.equal(lastSettings(h).years['2026'].subSal, 0);

    await sub.fill('');
    await page.clock.runFor(700);
    await h.waitForSaves(3);
    assert.equal(lastSettings(h).years['2026'].subSal, null);
    assert.match(await why(page), /入れると判定できます/, 'the judgement asks again');
    assert.equal(await verdict(page), '必要');

    // Another year shows its own value.
    await page.selectOption('#year', '2027');
    assert.equal(await sub.inputValue(), '');
    await h.close();
  });

  test('city: trimmed, stored only 500 ms after the last keystroke; a render does not overwrite the field in use', async () => {
    const h = await open(doc([income('a', 1000)], { city: '旧市' }), { fakeTimers: true });
    const { page } = h;
    const card = async () => (await peekTab(page, 'judge', '#verdicts > :nth-child(2) .verdict-sub'))[0];
    await page.fill('#city', '');
    await page.locator('#city').pressSequentially('  札幌市 ');
    await page.clock.runFor(499);
    assert.equal(await card(), '旧市へ 2027年3月15日まで');
    await page.clock.runFor(1);
    assert.equal(await card(), '札幌市へ 2027年3月15日まで');
    assert.equal(await page.inputValue('#city'), '  札幌市 ', 'the field in use keeps what was typed');
    await page.clock.runFor(300);
    await h.waitForSaves(1);
    assert.equal(lastSettings(h).city, '札幌市');
    await h.close();
  });

  test('typed text is stored when the user leaves the field before the pause ends', async () => {
    const h = await open(doc([income('a', 1000)], { q: { yearEnd: false, multiSal: true }, city: '旧市' }), { fakeTimers: true });
    const { page } = h;
    // Salary, then at once an answer elsewhere: the render that follows shows the typed value.
    await page.fill('#subSal', '90000');
    await answer(page, 'itch', 1);
    assert.equal(await page.inputValue('#subSal'), '90000');
    assert.match(await why(page), /年末調整をしていない給与 90,000円/);
    await page.clock.runFor(1000);
    assert.equal(await page.inputValue('#subSal'), '90000', 'the timer stores nothing old afterwards');
    // City, then at once the year selector: stored before the year changes, nothing lost.
    await page.fill('#city', '那覇市');
    await page.selectOption('#year', '2027');
    await page.clock.runFor(1000);
    assert.equal(await page.inputValue('#city'), '那覇市');
    // Salary for 2027, then a tab away: stored in 2027, 2026 keeps its own.
    await page.fill('#subSal', '5000');
    await page.keyboard.press('Tab');
    await page.clock.runFor(1000);
    await h.waitForSaves(3);
    const s = lastSettings(h);
    assert.deepEqual([s.years['2026'].subSal, s.years['2027'].subSal, s.city, s.q.itch], [90000, 5000, '那覇市', true]);
    await h.close();
  });

  test('custom names: two-step delete, disarmed after 3 s; a payee takes its default account with it', async () => {
    const settings = {
      bizList: ['ゲーム制作'],
      custom: { income: [], expense: ['撮影機材レンタル', '印刷所'], accounts: ['研修費'], acctMap: { 撮影機材レンタル: '研修費', 印刷所: '外注工賃' } },
    };
    const h = await open(doc([income('a', 1000, { biz: 'ゲーム制作' })], settings), { fakeTimers: true });
    const { page } = h;
    const group = (n) => page.locator('.custom-group').nth(n);
    assert.deepEqual(await page.$$eval('.custom-label', (l) => l.map((x) => x.textContent)), ['事業', '収益元', '支払先', '勘定科目']);
    assert.equal(await group(1).innerText(), '収益元\nまだありません');
    const del = page.locator('[data-delcustom="expense"][data-name="撮影機材レンタル"]');
    assert.equal(await del.getAttribute('aria-label'), '撮影機材レンタルを削除');

    await del.click();
    assert.equal(await del.textContent(), '削除');
    assert.ok(await del.evaluate((b) => b.classList.contains('armed')));
    await page.clock.runFor(3000);
    assert.equal(await del.textContent(), '×');
    assert.ok(!(await del.evaluate((b) => b.classList.contains('armed'))));

    await del.click();
    await page.clock.runFor(2999);
    await del.click();
    assert.equal(await group(2).textContent(), '支払先印刷所×');
    await page.clock.runFor(300);
    await h.waitForSaves(1);
    assert.deepEqual(lastSettings(h).custom, { income: [], expense: ['印刷所'], accounts: ['研修費'], acctMap: { 印刷所: '外注工賃' } });

    for (const key of ['biz', 'accounts']) {
      const b = page.locator(`[data-delcustom="${key}"]`);
      await b.click();
      await b.click();
    }
    assert.equal(await group(0).innerText(), '事業\nまだありません');
    assert.equal(await group(3).innerText(), '勘定科目\nまだありません');
    await page.clock.runFor(300);
    await h.waitForSaves(2);
    const s = lastSettings(h);
    assert.deepEqual([s.bizList, s.custom.accounts], [[], []]);
    assert.equal(h.saves().at(-1).entries[0].biz, 'ゲーム制作', 'entries keep the name');
    await h.close();
  });

  test('names and city from the store are shown as text', async () => {
    const bad = '<img src=x id=bad>"&\'';
    const settings = { bizList: [bad], custom: { income: [bad], expense: [], accounts: [], acctMap: {} }, city: bad };
    const h = await open(doc([income('a', 1000)], settings));
    const { page } = h;
    assert.deepEqual(await page.$$eval('.chip', (c) => c.map((x) => x.firstChild.textContent)), [bad, bad]);
    assert.equal(await page.locator('.chip-del').first().getAttribute('data-name'), bad);
    assert.equal(await page.inputValue('#city'), bad);
    assert.equal(await page.locator('#bad').count(), 0);
    await h.close();
  });
}
