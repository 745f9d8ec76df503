// To-do screen, tab badge, next-due block and the deadline toast in the built page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, peekTab } from '../../testing/harness.js';

const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const income = (id, amount, date, extra = {}) => ({
  id, date, kind: 'income', source: 'コンテンツ販売（noteなど）', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount, ratio: 100, withholding: 0, evidence: '', ...extra,
});

// The to-do tab, its badge, and the next-due block as the judgement tab shows it when opened.
const todoView = async (page) => ({
  ...(await page.evaluate(() => ({
    badge: document.getElementById('todoBadge').hidden ? null : document.getElementById('todoBadge').textContent,
    groups: [...document.querySelectorAll('#todoList h2')].map((h) => `${h.firstChild.textContent}|${h.querySelector('.todo-note').textContent}`),
    rows: [...document.querySelectorAll('#todoList [data-todo]')].map((b) => {
      const row = b.closest('label');
      return `${b.checked ? '☑' : '☐'}${row.classList.contains('done') ? '~' : ''} ${b.dataset.todo}`;
    }),
  }))),
  next: (await peekTab(page, 'judge', '#nextDue .todo-title, #nextDue .due, #nextDue p')).join(' '),
  nextSoft: (await peekTab(page, 'judge', '#nextDue .due.soft')).length > 0,
});

export default function () {
  test('ticking a to-do updates row, badge and next due at once and saves after 300 ms', async () => {
    const h = await openPage({ store: doc([income('a', 50000, '2026-04-01')]), now: '2026-06-01T09:00:00', fakeTimers: true });
    const { page } = h;
    await page.click('#tabs [data-tab="todo"]');
    const before = await todoView(page);
    assert.deepEqual(before.groups, ['年間を通して|記録と準備', '12月|年末の確認', '1月|締めと判定', '2〜3月|2027年の申告期間', '申告のあと|保管']);
    assert.deepEqual(before.rows, ['☐ 2026:record', '☐ 2026:fx', '☐ 2026:expense-check', '☐ 2026:close', '☐ 2026:jumin', '☐ 2026:keep']);
    assert.equal(before.badge, '6');
    assert.equal(before.next, '住民税の申告をする 2027年3月15日まで');

    await page.click('label:has([data-todo="2026:jumin"])');
    const after = await todoView(page);
    assert.ok(after.rows.includes('☑~ 2026:jumin'));
    assert.equal(after.badge, '5');
    assert.equal(after.next, '経費の漏れを確認する 2026年12月31日まで');
    assert.equal(after.nextSoft, true);
    const title = page.locator('label:has([data-todo="2026:jumin"]) .todo-title');
    assert.equal(await title.evaluate((el) => getComputedStyle(el).textDecorationLine), 'line-through');

    await page.clock.runFor(299);
    assert.equal(h.saves().length, 0);
    await page.clock.runFor(1);
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.settings.done, { '2026:jumin': true });

    // Unticking from the keyboard removes the key and keeps the focus on the box.
    await page.focus('[data-todo="2026:jumin"]');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.todo), '2026:jumin');
    await page.clock.runFor(300);
    const saves = await h.waitForSaves(2);
    assert.deepEqual(saves[1].settings.done, {});
    assert.equal((await todoView(page)).badge, '6');
    await h.close();
  });

  test('all ticked: no badge, no next due, every row struck through; ticks belong to one year', async () => {
    const done = Object.fromEntries(['record', 'fx', 'expense-check', 'close', 'keep'].map((k) => [`2026:${k}`, true]));
    const h = await openPage({ store: doc([income('a', 0, '2026-04-01')], { done }), now: '2026-06-01T09:00:00' });
    const { page } = h;
    await page.click('#tabs [data-tab="todo"]');
    const v = await todoView(page);
    assert.equal(v.badge, null);
    assert.equal(await page.locator('#todoBadge').isVisible(), false);
    assert.equal(v.next, '期限のある作業は残っていません。');
    assert.equal(v.rows.length, 5);
    assert.ok(v.rows.every((r) => r.startsWith('☑~')), v.rows.join());
    await page.selectOption('#year', '2027');
    assert.equal((await todoView(page)).badge, '5');
    await h.close();
  });

  test('to-do links open their tab and scroll to the top', async () => {
    const h = await openPage({ store: doc([income('a', 300000, '2026-04-01')]), now: '2026-06-01T09:00:00', viewport: { width: 900, height: 400 } });
    const { page } = h;
    await page.click('#tabs [data-tab="todo"]');
    const links = await page.$$eval('#todoList .todo-go', (as) => as.map((a) => `${a.closest('label').querySelector('[data-todo]').dataset.todo}>${a.dataset.goto}:${a.textContent}`));
    assert.deepEqual(links, [
      '2026:record>ledger:記録を開く →',
      '2026:fx>ledger:記録を開く →',
      '2026:expense-check>ledger:記録を開く →',
      '2026:close>judge:判定を見る →',
      '2026:file>file:提出のしかたを開く →',
      '2026:keep>setup:バックアップを開く →',
    ]);
    const link = page.locator('label:has([data-todo="2026:keep"]) .todo-go');
    await link.scrollIntoViewIfNeeded();
    await link.click();
    assert.equal(await page.locator('#tabs [aria-selected="true"]').getAttribute('data-tab'), 'setup');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    // The link does not tick the box it sits in.
    await page.click('#tabs [data-tab="todo"]');
    assert.equal(await page.locator('[data-todo="2026:keep"]').isChecked(), false);
    await h.close();
  });

  test('toast: 800 ms after start, counts 30 s of time not under the pointer', async () => {
    const h = await openPage({ store: doc([income('a', 300000, '2026-04-01')]), now: '2027-03-01T09:00:00', fakeTimers: true });
    const { page } = h;
    const toast = page.locator('#dueToast');
    await page.clock.runFor(799);
    assert.equal(await toast.count(), 0);
    await page.clock.runFor(1);
    assert.equal(await toast.getAttribute('role'), 'status');
    assert.equal(await toast.locator('.toast-head').textContent(), '期限が近い手続きがあります');
    assert.equal(await toast.locator('.toast-close').getAttribute('aria-label'), '閉じる');
    const rows = await toast.locator('li').evaluateAll((ls) => ls.map((l) => l.innerText.split('\n').map((s) => s.trim())));
    assert.deepEqual(rows, [
      ['あと14日', '確定申告書を作成して提出する', '2027年3月15日まで（2026年分）'],
      ['あと14日', '所得税を納付する', '2027年3月15日まで（2026年分）'],
    ]);

    // The life bar steps with the ticks (no animation runs) and stands still under the pointer.
    const life = () => toast.locator('.bar').evaluate((b) => [getComputedStyle(b).animationName, new DOMMatrix(getComputedStyle(b).transform).a]);
    assert.deepEqual(await life(), ['none', 1]);
    await page.clock.runFor(20000);
    const [, left] = await life();
    assert.ok(Math.abs(left - 1 / 3) < 0.02, String(left));
    await toast.hover();
    await page.clock.runFor(20000);
    assert.equal(await toast.count(), 1, 'hovered time does not count');
    assert.deepEqual(await life(), ['none', left]);
    await page.mouse.move(10, 880);
    await page.clock.runFor(9500);
    assert.equal(await toast.count(), 1);
    await page.clock.runFor(500);
    assert.equal(await toast.count(), 0);
    await h.close();
  });

  test('toast: "やることを開く" opens the to-do tab, the close button just closes', async () => {
    const store = doc([income('a', 300000, '2026-04-01')]);
    const h = await openPage({ store, now: '2027-03-01T09:00:00', fakeTimers: true });
    const { page } = h;
    await page.clock.runFor(800);
    await page.click('#dueToast .toast-open');
    assert.equal(await page.locator('#dueToast').count(), 0);
    assert.equal(await page.locator('#tabs [aria-selected="true"]').getAttribute('data-tab'), 'todo');
    assert.equal(await page.locator('#tab-todo').isVisible(), true);

    await h.reload();
    await page.clock.runFor(800);
    await page.click('#dueToast .toast-close');
    assert.equal(await page.locator('#dueToast').count(), 0);
    assert.equal(await page.locator('#tabs [aria-selected="true"]').getAttribute('data-tab'), 'todo', 'remembered tab, unchanged by closing');
    await h.close();
  });

  test('toast: an overdue item is marked late; reduced motion stops the animations', async () => {
    const h = await openPage({ store: doc([income('a', 1000, '2026-04-01')]), now: '2027-01-10T09:00:00', fakeTimers: true, reducedMotion: 'reduce' });
    const { page } = h;
    await page.clock.runFor(800);
    const row = page.locator('#dueToast li');
    assert.deepEqual(await row.evaluateAll((ls) => ls.map((l) => [l.className, l.innerText.split('\n')[0]])), [['toast-row late', '期限切れ']]);
    await page.clock.runFor(10000);
    const anim = await page.evaluate(() => [
      getComputedStyle(document.getElementById('dueToast')).animationName,
      getComputedStyle(document.querySelector('#dueToast > .bar')).animationName,
      getComputedStyle(document.querySelector('#dueToast > .bar')).transform,
    ]);
    assert.deepEqual(anim, ['none', 'none', 'none'], 'the bar stays full');
    await h.close();
  });

  test('予定納税: after a filed business year, two dated payments on the to-do tab and in the reminder', async () => {
    // White business 2026, 4,000,000 salary, profit 3,000,000 with nothing withheld, return ticked as filed.
    const settings = {
      done: { '2026:file': true },
      years: { 2026: { mode: 'white' } },
      plan: { salary: 4000000, softCost: 0, proj: {}, eval: {} },
    };
    const store = doc([income('a', 3000000, '2026-04-01'), income('b', 1000, '2027-01-10')], settings);
    const h = await openPage({ store, now: '2027-07-10T09:00:00', fakeTimers: true });
    const { page } = h;
    await page.clock.runFor(800);
    const rows = await page.locator('#dueToast li').evaluateAll((ls) => ls.map((l) => l.innerText.split('\n').map((s) => s.trim())));
    assert.equal(rows.length, 1);
    assert.match(rows[0][1], /^予定納税の第1期分（約 [\d,]+円）を納める$/);
    assert.deepEqual([rows[0][0], rows[0][2]], ['あと23日', '2027年8月2日まで（2027年分）']);
    await page.click('#dueToast .toast-close');
    await page.click('#tabs [data-tab="todo"]');
    const v = await todoView(page);
    assert.deepEqual(v.rows.filter((r) => r.includes('yotei')), ['☐ 2027:yotei-1', '☐ 2027:yotei-2']);
    const det = await page.locator('label:has([data-todo="2027:yotei-1"]) .todo-det').textContent();
    assert.match(det, /税務署から届く「予定納税額の通知書」/);
    await h.close();
  });
}
