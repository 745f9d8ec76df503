// The forms view in the built page: opened from the report and the filing guide, each mode's
// pages, a box's entries reached by keyboard and opened in the entry form, sample mode, hostile
// text, and the printed layout (one form page a sheet, every depreciation row).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const EVIL = '<img src=x onerror=alert(1)>';
const entry = (o) => ({ currency: 'JPY', foreign: null, fx: null, ratio: 100, withholding: 0, evidence: '', memo: '', ...o });
const inc = (id, date, source, amount, o = {}) => entry({ id, date, kind: 'income', source, amount, ...o });
const exp = (id, date, source, amount, o = {}) => entry({ id, date, kind: 'expense', source, amount, ...o });

// The unit tests' year: four customers, withholding at two payers, rent to two payees, a user's
// own account, a PC bought in April and a camera carried from 2025.
export const ENTRIES = [
  exp('cam', '2025-07-01', 'パソコン・機材', 200000, { memo: 'カメラ', asset: { method: 'teigaku', life: 5 } }),
  inc('note', '2026-03-10', 'コンテンツ販売（noteなど）', 18000, { memo: EVIL }),
  inc('work', '2026-05-20', '制作・コンサルの報酬', 200000, { memo: 'サイト制作', withholding: 20420 }),
  inc('aff', '2026-07-15', 'アフィリエイト', 30000, { withholding: 3063 }),
  inc('itch', '2026-10-12', 'ゲーム・アプリ販売（itch.ioなど）', 6262, { currency: 'USD', foreign: 42, fx: 149.1, withholding: 600 }),
  exp('dom', '2026-10-20', 'ドメイン・サーバー', 1650),
  exp('ai', '2026-11-05', 'AIツール利用料', 3000, { ratio: 50 }),
  exp('r1', '2026-01-25', '大家 山田', 30000, { account: '地代家賃', memo: '自宅の一室', ratio: 20 }),
  exp('r2', '2026-02-25', '大家 山田', 30000, { account: '地代家賃', memo: '自宅の一室', ratio: 20 }),
  exp('r3', '2026-06-01', 'レンタルオフィスB', 8000, { account: '地代家賃', memo: 'コワーキング' }),
  exp('book', '2026-04-02', '書籍・資料', 2200),
  exp('train', '2026-08-01', 'その他の経費', 5000, { account: '研修費', memo: '講座' }),
  exp('pc', '2026-04-15', 'パソコン・機材', 300000, { memo: 'ノートPC', ratio: 50, asset: { method: 'teigaku', life: 4 } }),
];

export const formsStore = (mode, applied = mode === 'blue', blue = 10, entries = ENTRIES) => ({
  app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries,
  settings: { years: { 2025: { mode, applied, blue }, 2026: { mode, applied, blue } }, custom: { income: [], expense: ['大家 山田', 'レンタルオフィスB'], accounts: ['研修費'], acctMap: {} } },
});

// No deadline is near: no reminder covers the page.
const NOW = '2026-06-01T09:00:00';

export async function openForms(opts) {
  const h = await openPage({ now: NOW, ...opts });
  await h.page.click('#tabs [data-tab="report"]');
  await h.page.click('[data-forms="open"]');
  await h.page.locator('#formsBody .form-page').first().waitFor();
  return h;
}

// The figure of a numbered box on a page, as shown.
const boxes = (page, id) =>
  page.$$eval(`#fp-${id} table.boxes tbody tr:not(.grp):not(.box-items)`, (trs) =>
    Object.fromEntries(trs.map((tr) => [tr.cells[0].textContent, tr.cells[2].textContent.trim()])));

export default function () {
  test('blue: the four pages of 決算書 and the return\'s lines, figures as the books give them', async () => {
    const h = await openForms({ store: formsStore('blue') });
    const { page } = h;
    assert.equal(await page.textContent('#formsTitle'), '2026年分 青色申告決算書の形で見る');
    assert.equal(await page.isHidden('#tab-report > .report'), true);
    assert.deepEqual(await page.$$eval('.form-page h3', (hs) => hs.map((x) => x.textContent)), [
      '青色申告決算書（一般用）1ページ　損益計算書', '青色申告決算書（一般用）2ページ', '青色申告決算書（一般用）3ページ',
      '青色申告決算書（一般用）4ページ　貸借対照表', '確定申告書 第一表（副業の欄）', '確定申告書 第二表　所得の内訳（所得税及び復興特別所得税の源泉徴収税額）',
    ]);
    const p1 = await boxes(page, 'k1');
    assert.deepEqual([p1['①'], p1['⑫'], p1['⑱'], p1['㉓'], p1['㉕'], p1['㉖'], p1['㉜'], p1['㉝'], p1['㊸'], p1['㊹'], p1['㊺'], p1['㉞']],
      ['254,262', '3,150', '68,125', '20,000', '2,200', '5,000', '98,475', '155,787', '155,787', '100,000', '55,787', '']);
    assert.deepEqual(await page.$$eval('#fp-k1 tr', (trs) => trs.filter((t) => t.cells[0]?.textContent === '㉖').map((t) => t.cells[1].textContent)), ['研修費']);
    const d1 = await boxes(page, 'd1');
    assert.deepEqual([d1['㋐'], d1['①'], d1['㊾'], d1['㋖'], d1['㋔']], ['254,262', '55,787', '23,483', '', '']);
    const rows = (sel) => page.$$eval(sel, (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim()).join('|')));
    assert.deepEqual(await rows('#fp-d2 tbody tr'), ['事業|営業等|制作・コンサルの報酬|200,000|20,420', '事業|営業等|アフィリエイト|30,000|3,063']);
    assert.match(await page.textContent('#fp-d2'), /海外の支払者に差し引かれた税 600円/);
    assert.deepEqual((await rows('#fp-k2 table:has(caption:text("地代家賃の内訳")) tbody tr')),
      ['大家 山田|自宅の一室|60,000|12,000', 'レンタルオフィスB|コワーキング|8,000|8,000']);
    // 2ページ's deduction block (level 10: the "上記以外" block), ⑨ going to ㊹.
    assert.deepEqual(await rows('#fp-k2 table.calc tbody tr'), [
      '⑥|本年分の不動産所得の金額（青色申告特別控除額を差し引く前の金額）|',
      '⑦|青色申告特別控除前の所得金額（1ページ「損益計算書」の㊸欄の金額。赤字のときは0）|155,787',
      '⑧|10万円と⑥のいずれか少ない方の金額（不動産所得から差し引かれる青色申告特別控除額です。）|0',
      '⑨|青色申告特別控除額（「10万円−⑧」と⑦のいずれか少ない方の金額）|100,000',
    ]);
    assert.deepEqual(await page.$$eval('#fp-k3 caption', (cs) => cs.map((c) => c.textContent)), ['売上（収入）金額の明細', '減価償却費の計算', '利子割引料の内訳（金融機関を除く）']);
    const sheet = await rows('#fp-k4 tfoot tr');
    assert.deepEqual(sheet, ['合計|180,000|666,137|合計|180,000|666,137']);
    assert.match(await page.textContent('#fp-k4'), /＝ 180,000円/);
    // The memo of an entry is text, never markup.
    assert.equal(await page.$$eval('#formsBody img', (x) => x.length), 0);
    // Another year redraws the open view: 2027 is miscellaneous income with only the write-off of
    // the camera (40,000) and half the PC's (37,500): a loss on ⑧, nothing on ⑩.
    await page.selectOption('#year', '2027');
    assert.equal(await page.textContent('#formsTitle'), '2027年分 確定申告書（雑所得）の形で見る');
    const z = await boxes(page, 'd1');
    assert.deepEqual([z['㋖'], z['⑧'], z['⑩'], z['㊾']], ['0', '−77,500', '0', '0']);
    await page.selectOption('#year', '2026');
    await page.click('[data-forms="close"]');
    assert.equal(await page.isVisible('#tab-report > .report'), true);
    assert.equal(await page.isHidden('#formsView'), true);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.forms), 'open');
    assert.deepEqual(h.errors, []);
    await h.context.close();
  });

  test('a box\'s entries: opened by keyboard, each reachable, one opens in the entry form', async () => {
    const h = await openForms({ store: formsStore('blue') });
    const { page } = h;
    const rent = page.locator('#fp-k1 .box-fig[aria-label$="㉓ 地代家賃 内訳3件"]');
    await rent.focus();
    await page.keyboard.press('Enter');
    assert.equal(await rent.getAttribute('aria-expanded'), 'true');
    assert.match(await page.evaluate(() => document.activeElement.textContent), /^㉓ 地代家賃 20,000円 の内訳（全3件）/);
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Tab');
      seen.push(await page.evaluate(() => document.activeElement.getAttribute('aria-label')));
    }
    assert.deepEqual(seen, ['記録を開く 2026-01-25 大家 山田 自宅の一室', '記録を開く 2026-02-25 大家 山田 自宅の一室', '記録を開く 2026-06-01 レンタルオフィスB コワーキング']);
    assert.match(await page.textContent('#formsBody .items'), /30,000円の事業割合20%/);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '内訳を閉じる');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '20,000 ㉓ 地代家賃 内訳3件');
    assert.equal(await page.locator('#formsBody .items').count(), 0);
    // A depreciation figure lists the asset's write-off; its entry opens for editing on the ledger tab.
    await page.click('#fp-k1 .box-fig[aria-label*=" ⑱ 減価償却費 "]');
    assert.match(await page.textContent('#formsBody .items'), /パソコン・機材 カメラ（2026年分の償却）/);
    await page.click('#formsBody .items [data-formedit="cam"]');
    assert.equal(await page.isVisible('#tab-ledger'), true);
    assert.equal(await page.inputValue('#eDate'), '2025-07-01');
    assert.deepEqual(h.errors, []);
    await h.context.close();
  });

  test('white and zatsu: 収支内訳書 with its own numbers, or the return\'s lines alone; blue without approval', async () => {
    for (const [mode, applied] of [['white', false], ['blue', false]]) {
      const h = await openForms({ store: formsStore(mode, applied) });
      const { page } = h;
      assert.equal(await page.textContent('#formsTitle'), '2026年分 収支内訳書の形で見る');
      assert.equal(await page.locator('.form-page').count(), 4);
      const n1 = await boxes(page, 'n1');
      assert.deepEqual([n1['①'], n1['④'], n1['⑩'], n1['⑬'], n1['⑮'], n1['ホ'], n1['ヲ'], n1['ワ'], n1['⑰'], n1['⑱'], n1['⑲'], n1['㉑']],
        ['254,262', '254,262', '254,262', '68,125', '20,000', '3,150', '2,200', '5,000', '10,350', '98,475', '155,787', '155,787']);
      assert.equal((await boxes(page, 'd1'))['①'], '155,787');
      if (mode === 'blue') assert.match(await page.textContent('#formsLead'), /青色申告承認申請が未提出のため、白色として出しています。/);
      await h.context.close();
    }
    const h = await openForms({ store: formsStore('zatsu') });
    assert.equal(await h.page.textContent('#formsTitle'), '2026年分 確定申告書（雑所得）の形で見る');
    const d1 = await boxes(h.page, 'd1');
    assert.deepEqual([d1['㋐'], d1['㋖'], d1['⑧'], d1['⑩'], d1['㊾']], ['', '254,262', '155,787', '155,787', '23,483']);
    assert.deepEqual(await h.page.$$eval('#fp-d2 tbody tr', (trs) => trs.map((t) => t.cells[0].textContent + t.cells[1].textContent)), ['雑業務', '雑業務']);
    await h.context.close();
  });

  test('sample mode: the forms of the sample entries, marked as a sample; the filing guide opens the view', async () => {
    const h = await openPage({ now: NOW });
    const { page } = h;
    await page.click('#tabs [data-tab="plan"]');
    await page.click('#modes [data-mode="blue"]');
    await page.check('#blueApplied');
    await page.click('#tabs [data-tab="report"]');
    await page.click('[data-forms="open"]');
    assert.equal(await page.textContent('#formsTitle'), '2026年分 青色申告決算書の形で見る（サンプル）');
    assert.equal(await page.locator('.form-page .sample-mark').count(), 6);
    const p1 = await boxes(page, 'k1');
    assert.deepEqual([p1['①'], p1['⑫'], p1['㉜'], p1['㊺']], ['24,262', '3,150', '3,150', '0']);
    // The sample entries are listed without a way to open them: they are not stored.
    await page.click('#fp-k1 .box-fig[aria-label*=" ① "]');
    assert.equal(await page.locator('#formsBody .items li').count(), 2);
    assert.equal(await page.locator('#formsBody [data-formedit]').count(), 0);
    await page.click('[data-forms="close"]');
    // A year in which filing is needed shows the guide; its link opens the forms.
    const filing = formsStore('blue');
    filing.settings.q = { yearEnd: false };
    const g = await openPage({ now: NOW, store: filing });
    await g.page.click('#tabs [data-tab="file"]');
    await g.page.click('#tab-file [data-forms="open"]');
    assert.equal(await g.page.isVisible('#formsView'), true);
    assert.equal(await g.page.isVisible('#tab-report'), true);
    assert.deepEqual([...h.errors, ...g.errors], []);
    await h.context.close();
    await g.context.close();
  });

  test('print: only the forms, one form page a sheet, every depreciation row, the figures without the buttons\' look', async () => {
    const many = [...ENTRIES];
    for (let i = 0; i < 30; i++) many.push(exp(`a${i}`, `2026-0${1 + (i % 9)}-10`, 'パソコン・機材', 150000 + i, { memo: `機材${i}`, asset: { method: 'teigaku', life: 4 } }));
    const h = await openForms({ store: formsStore('blue', true, 10, many) });
    const { page } = h;
    // A box of many entries lists the first twenty in date order and says how many there are.
    await page.click('#fp-k1 .box-fig[aria-label*=" ⑱ 減価償却費 "]');
    assert.match(await page.textContent('#formsBody .items-head'), /全32件のうち、日付の早いものから20件/);
    assert.equal(await page.locator('#formsBody .items li').count(), 20);
    await page.emulateMedia({ media: 'print' });
    const st = await page.evaluate(() => {
      const pages = [...document.querySelectorAll('.form-page')];
      const visible = (el) => el.getClientRects().length > 0;
      return {
        after: pages.map((p) => getComputedStyle(p).breakAfter),
        report: visible(document.querySelector('#tab-report > .report')),
        bar: visible(document.querySelector('.forms-bar')),
        items: document.querySelector('tr.box-items') ? visible(document.querySelector('tr.box-items')) : false,
        figs: visible(document.querySelector('.box-fig')),
        depRows: document.querySelectorAll('#fp-k3 table.wide tbody tr').length,
        wide: document.querySelector('#fp-k3 table.wide').getBoundingClientRect().width <= document.querySelector('#fp-k3').getBoundingClientRect().width + 1,
      };
    });
    assert.deepEqual(st.after, ['page', 'page', 'page', 'page', 'page', 'auto']);
    assert.deepEqual([st.report, st.bar, st.items, st.figs, st.depRows, st.wide], [false, false, false, true, 32, true]);
    // Chromium lays the forms out on A4: six form pages give six printed sheets.
    const pdf = await page.pdf({ format: 'A4', preferCSSPageSize: true });
    const sheets = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
    assert.equal(sheets, 6);
    await page.emulateMedia({ media: 'screen' });
    assert.deepEqual(h.errors, []);
    await h.context.close();
  });
}
