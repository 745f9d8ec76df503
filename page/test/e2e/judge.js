// Judgement screen in the built page: verdict cards, figures, meter, reasons, mode line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const income = (id, amount, date, extra = {}) => ({
  id, date, kind: 'income', source: 'コンテンツ販売（noteなど）', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount, ratio: 100, withholding: 0, evidence: '', ...extra,
});

// What the user sees of the judgement screen, as text.
const screen = (page) =>
  page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const fill = document.getElementById('meterFill');
    return {
      mode: document.getElementById('modeLine').innerText,
      modeBold: document.querySelector('#modeLine b').textContent,
      modeLink: document.querySelector('#modeLine [data-goto]').dataset.goto,
      cards: [...document.querySelectorAll('#verdicts > *')].map((c) => ({
        stamp: `${c.querySelector('.stamp').className.replace('stamp ', '')}:${c.querySelector('.stamp').textContent}`,
        text: c.querySelector('.verdict-body').innerText.split('\n'),
      })),
      figures: [text('fIncome'), text('fExpense'), text('fProfitK'), text('fProfit')],
      fill: { width: fill.style.width, over: fill.classList.contains('over') },
      line: document.getElementById('meterLine').style.left,
      label: text('meterLabel'),
      max: text('meterMax'),
      headroom: text('headroom'),
      headroomBold: document.querySelector('#headroom b').textContent,
      why: [...document.querySelectorAll('#why li')].map((li) => li.textContent),
      next: [...document.querySelectorAll('#nextDue .todo-title, #nextDue .due, #nextDue p')].map((e) => e.textContent).join(' '),
    };
  });

const ratio = (s) => Number.parseFloat(s);

export default function () {
  test('sample mode: the sample entries of 2026 judged, no toast', async () => {
    const h = await openPage({ store: null, now: '2026-11-10T09:00:00', fakeTimers: true });
    const { page } = h;
    const s = await screen(page);
    assert.equal(s.mode, '2026年分の申告区分：雑所得（業務）\u3000切り替え判断を見る');
    assert.equal(s.modeBold, '雑所得（業務）');
    assert.equal(s.modeLink, 'plan');
    assert.deepEqual(s.cards, [
      { stamp: 'none:不要', text: ['所得税の確定申告', '不要', '20万円以下の特例の範囲'] },
      { stamp: 'must:要', text: ['住民税の申告', '必要', '市区町村へ 2027年3月15日まで'] },
      { stamp: 'none:不要', text: ['消費税の申告', '不要', 'インボイス未登録（2024年の売上が1,000万円以下なら）'] },
    ]);
    // 6,262 + 18,000 income; 1,650 + 50 % of 3,000 expenses.
    assert.deepEqual(s.figures, ['24,262円', '3,150円', '所得（収入−経費）', '21,112円']);
    assert.equal(s.fill.over, false);
    assert.equal(s.max, '30万円');
    assert.equal(s.headroom, '20万円ラインまで あと 178,888円');
    assert.deepEqual(s.why, [
      '給与以外の所得は 21,112円 で、20万円以下です（所得税の確定申告は不要の範囲）。',
      '住民税には20万円以下の特例がありません。確定申告をしないなら、所得が1円でもあれば住民税の申告が必要です。',
    ]);
    assert.equal(s.next, '住民税の申告をする 2027年3月15日まで');
    await page.clock.runFor(2000);
    assert.equal(await page.locator('#dueToast').count(), 0);
    await h.close();
  });

  test('profit 200,001: over the line in vermilion, a return, the resident tax covered by it', async () => {
    const h = await openPage({ store: doc([income('a', 200001, '2026-04-01')]), now: '2026-06-01T09:00:00' });
    const { page } = h;
    const s = await screen(page);
    assert.deepEqual(s.cards, [
      { stamp: 'must:要', text: ['所得税の確定申告', '必要', '2027年 2月16日〜3月15日'] },
      { stamp: 'inc:済', text: ['住民税の申告', '確定申告に含まれる', '別の手続きは不要'] },
      { stamp: 'none:不要', text: ['消費税の申告', '不要', 'インボイス未登録（2024年の売上が1,000万円以下なら）'] },
    ]);
    assert.deepEqual(s.figures, ['200,001円', '0円', '所得（収入−経費）', '200,001円']);
    assert.equal(s.fill.over, true);
    assert.ok(Math.abs(ratio(s.fill.width) - 66.667) < 0.01, s.fill.width);
    assert.ok(Math.abs(ratio(s.line) - 66.667) < 0.01, s.line);
    assert.equal(s.label, '20万円');
    assert.equal(s.max, '30万円');
    assert.equal(s.headroom, '20万円を 1円 超えています。');
    assert.equal(s.headroomBold, '1円');
    assert.deepEqual(s.why, ['給与以外の所得が 200,001円 で、20万円を超えています。']);
    assert.equal(s.next, '確定申告書を作成して提出する 2月16日〜2027年3月15日');
    // The vermilion of the theme, not the accent.
    const colours = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return [getComputedStyle(document.getElementById('meterFill')).backgroundColor, root.getPropertyValue('--shu').trim()];
    });
    assert.equal(colours[0], 'rgb(184, 64, 42)');
    assert.equal(colours[1].toUpperCase(), '#B8402A');
    await h.close();
  });

  test('valid blue year: the judged amount after 100,000 yen, its label, a larger scale', async () => {
    const settings = { years: { 2026: { mode: 'blue', applied: true, blue: 65 } } };
    const h = await openPage({ store: doc([income('a', 400000, '2026-04-01')], settings), now: '2026-06-01T09:00:00' });
    const s = await screen(h.page);
    assert.equal(s.modeBold, '事業所得・青色申告（控除65万円）');
    assert.deepEqual(s.figures, ['400,000円', '0円', '判定に使う所得（10万円控除後）', '300,000円']);
    assert.equal(s.max, '35万円');
    assert.equal(s.headroom, '20万円を 100,000円 超えています。');
    await h.close();
  });

  test('a loss leaves the fill empty; texts from the store are shown as text', async () => {
    const loss = { ...income('b', 50000, '2026-04-02'), kind: 'expense', source: 'ソフト・素材' };
    const city = '<img src=x id=bad>"&';
    const h = await openPage({ store: doc([loss, income('c', 0, '2026-04-01')], { city }), now: '2026-06-01T09:00:00' });
    const s = await screen(h.page);
    assert.equal(s.fill.width, '0%');
    assert.equal(s.headroom, '20万円ラインまで あと 250,000円');
    assert.equal(s.max, '30万円');
    assert.deepEqual(s.why, ['雑所得の赤字は給与と相殺できません。']);
    // A profit shows the municipality in the resident-tax card, escaped.
    await h.close();
    const h2 = await openPage({ store: doc([income('c', 1000, '2026-04-01')], { city }), now: '2026-06-01T09:00:00' });
    assert.equal((await screen(h2.page)).cards[1].text[2], `${city}へ 2027年3月15日まで`);
    assert.equal(await h2.page.locator('#bad').count(), 0);
    await h2.close();
  });

  test('the mode line link opens the plan tab', async () => {
    const h = await openPage({ store: doc([income('a', 1000, '2026-04-01')]), now: '2026-06-01T09:00:00' });
    await h.page.click('#modeLine [data-goto]');
    assert.equal(await h.page.locator('#tabs [aria-selected="true"]').getAttribute('data-tab'), 'plan');
    await h.close();
  });
}
