// Plan screen in the built page: mode and business fields, planner inputs and their pauses, the
// savings chart with its tooltip and table, the invoice table and advice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, peekTab } from '../../testing/harness.js';

const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const income = (id, amount, source = 'コンテンツ販売（noteなど）', date = '2026-04-01') => ({
  id, date, kind: 'income', source, memo: '', currency: 'JPY', foreign: null, fx: null, amount, ratio: 100, withholding: 0, evidence: '',
});
const planned = (plan, more = {}) => ({ plan: { salary: 4000000, softCost: 0, proj: { 2026: 1000000 }, eval: { books: true, cont: true, self: true }, ...plan }, ...more });

async function openPlan(settings, { entries = [income('a', 100000)], ...opts } = {}) {
  const h = await openPage({ store: doc(entries, settings), now: '2026-06-01T09:00:00', ...opts });
  await h.page.click('#tabs [data-tab="plan"]');
  return h;
}

const chart = (page) =>
  page.evaluate(() => {
    const q = (s) => document.querySelector(`#chartBox ${s}`);
    const mark = q('.ch-mlab');
    return {
      grid: [...document.querySelectorAll('#chartBox .ch-ylab')].map((t) => t.textContent),
      xlabels: [...document.querySelectorAll('#chartBox .ch-xlab:not(.ch-title)')].map((t) => t.textContent),
      markX: Number(q('.ch-mark').getAttribute('x1')),
      label: { text: mark.textContent, x: Number(mark.getAttribute('x')), anchor: mark.getAttribute('text-anchor') },
      name: q('svg').getAttribute('aria-label'),
      desc: document.getElementById(q('svg').getAttribute('aria-describedby')).textContent,
      legend: document.getElementById('chartLegend').textContent,
      table: [...document.querySelectorAll('#chartTable tr')].map((r) => [...r.cells].map((c) => c.textContent).join(' | ')),
    };
  });

const text = (page, id) => page.locator('#' + id).textContent();

// The settings of the first save that meets `ok`; saves come 300 ms after the last change, so a
// slow machine may split a series of changes into several.
async function savedWhen(h, ok, timeout = 5000) {
  const until = Date.now() + timeout;
  for (;;) {
    await h.settled();
    const hit = h.saves().find((d) => ok(d.settings));
    if (hit) return hit.settings;
    if (Date.now() > until) throw new Error('no save met the condition: ' + JSON.stringify(h.saves().map((d) => d.settings.plan)));
    await new Promise((r) => setTimeout(r, 20));
  }
}

export default function () {
  test('chart for salary 4,000,000 and projection 1,000,000: grid, marker, table, text alternative', async () => {
    const h = await openPlan(planned({}));
    const c = await chart(h.page);
    assert.deepEqual(c.grid, ['0万円', '10万円', '20万円', '30万円']);
    assert.deepEqual(c.xlabels, ['0万', '50万', '100万', '150万', '200万', '250万', '300万']);
    assert.equal(c.markX, 216);
    assert.deepEqual(c.label, { text: '見込み 100万円：106,861円', x: 224, anchor: 'start' });
    assert.equal(c.name, '副業の所得ごとに、青色申告にすると雑所得より減る税額');
    assert.match(c.desc, /見込みの所得 100万円 では、青色65万円控除にすると雑所得より税額が 106,861円 減る試算です。/);
    assert.equal(c.legend, '青色65万円控除青色10万円控除');
    assert.equal(c.table[0], '副業の所得 | 雑所得の税 | 青色65万円の税 | 差');
    assert.equal(c.table[6], '1,000,000円 | 159,729円 | 52,868円 | 106,861円');
    assert.equal(c.table.length, 10);
    // The recommendation and the cards agree with the chart.
    assert.equal(await h.page.locator('#reco .rt').textContent(), '試算では、青色申告（65万円控除）の税額が最も少なくなります');
    assert.deepEqual(await h.page.locator('#compare .opt.best h3').allTextContents(), ['事業所得・青色（65万円）']);
    assert.equal(await h.page.locator('#compare .opt.best .opt-tag').textContent(), '試算で最少');
    await h.close();
  });

  test('software cost 200,000 with projection 2,500,000: negative grid, marker label left of its line', async () => {
    const h = await openPlan(planned({ softCost: 200000, proj: { 2026: 2500000 } }));
    const c = await chart(h.page);
    assert.deepEqual(c.grid, ['-20万円', '-15万円', '-10万円', '-5万円', '0万円', '5万円', '10万円']);
    assert.equal(c.markX, 444);
    assert.equal(c.label.anchor, 'end');
    assert.equal(c.label.x, 436);
    assert.equal(c.legend, '青色65万円控除（ソフト代を引いた額）青色10万円控除');
    assert.match(await text(h.page, 'compare'), /副業で増える税金の目安（ソフト代込み）/);
    await h.close();
  });

  test('hovering the chart shows the nearest sample; leaving hides it', async () => {
    const h = await openPlan(planned({}));
    const { page } = h;
    await page.locator('#chartBox').scrollIntoViewIfNeeded();
    const r = await page.locator('#chartBox svg').boundingBox();
    // 1,000,000 sits at x 216 of 640; 0.4 of a sample (7.6 units) right still picks it.
    const at = (vx) => ({ x: r.x + (vx / 640) * r.width, y: r.y + (120 / 260) * r.height });
    await page.mouse.move(at(216 + 3).x, at(0).y);
    await page.mouse.move(at(216 + 3).x, at(0).y + 2);
    assert.equal(await page.locator('#tip').isVisible(), true);
    assert.equal(await page.locator('#tip').innerText(), '所得 100万円\n青色65万円：106,861円\n青色10万円：20,210円');
    assert.equal(await page.locator('#tip b').textContent(), '106,861円');
    assert.equal(await page.locator('#hx').getAttribute('x1'), '216.0');
    assert.equal(await page.locator('#hx').getAttribute('visibility'), 'visible');
    await page.mouse.move(at(216 + 4).x, at(0).y); // past the middle: the next sample
    assert.match(await page.locator('#tip').innerText(), /^所得 105万円/);
    await page.mouse.move(r.x + r.width / 2, r.y + r.height + 40);
    assert.equal(await page.locator('#tip').isVisible(), false);
    assert.equal(await page.locator('#hx').getAttribute('visibility'), 'hidden');
    await h.close();
  });

  test('the slider stores the projection at once and redraws; emptying the number keeps it', async () => {
    const h = await openPlan(planned({}));
    const { page } = h;
    await page.focus('#projR');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.inputValue('#projN'), '1010000');
    assert.equal(await page.locator('#chartBox .ch-mlab').textContent(), '見込み 101万円：107,371円');
    await savedWhen(h, (st) => st.plan.proj['2026'] === 1010000);

    await page.fill('#projN', '');
    await page.waitForTimeout(600);
    await page.locator('#salary').focus();
    assert.equal(await page.inputValue('#projN'), '1010000');
    assert.equal(await page.inputValue('#projR'), '1010000');
    assert.equal(h.saves().length, 1);

    // Out of the slider's range: the slider stops at its end, the number and the marker do not go below 0.
    await page.fill('#projN', '-300000');
    await page.locator('#salary').focus();
    assert.equal(await page.inputValue('#projR'), '-300000');
    assert.equal(await page.locator('#chartBox .ch-mlab').textContent(), '見込み 0万円：0円');
    await page.fill('#projN', '5000000');
    await page.locator('#salary').focus();
    assert.equal(await page.inputValue('#projR'), '3000000');
    assert.equal(await page.inputValue('#projN'), '5000000');
    assert.equal(Number(await page.locator('#chartBox .ch-mark').getAttribute('x1')), 520);
    assert.deepEqual((await savedWhen(h, (st) => st.plan.proj['2026'] === 5000000)).plan.proj, { 2026: 5000000 });
    await h.close();
  });

  test('emptying the salary stores null after the pause; the hint says 4,000,000 is assumed', async () => {
    const h = await openPlan(planned({ salary: 6000000 }), { fakeTimers: true });
    const { page } = h;
    const hint = 'この年の記録上の所得は 100,000円。スライダーで「もし年間これくらいなら」を試せます。';
    assert.equal(await text(page, 'projHint'), hint);
    await page.fill('#salary', '');
    await page.clock.runFor(390);
    assert.equal(await text(page, 'projHint'), hint);
    await page.clock.runFor(20);
    assert.equal(await text(page, 'projHint'), hint + ' 本業の年収が未入力のため、年収400万円として計算しています。');
    assert.equal(await page.locator('#chartBox .ch-mlab').textContent(), '見込み 100万円：106,861円');
    await page.clock.runFor(300);
    await savedWhen(h, (st) => st.plan.salary === null);
    await h.close();
  });

  test('typed numbers are stored when the field is left before the pause: mode button, check box, tab', async () => {
    const h = await openPlan(planned({}), { fakeTimers: true });
    const { page } = h;
    await page.fill('#salary', '5500000');
    await page.click('#compare [data-card="white"] button');
    await page.clock.runFor(2000);
    const s = (await h.waitForSaves(1)).at(-1).settings;
    assert.equal(s.plan.salary, 5500000);
    assert.equal(s.years['2026'].mode, 'white');
    assert.equal(await page.inputValue('#salary'), '5500000');
    assert.equal(await page.locator('#compare [data-card="white"] button').textContent(), 'この年の区分に設定中');

    await page.fill('#projN', '750000');
    await page.click('#evalList label:has([data-eval="acct"])');
    await page.fill('#softCost', '12000');
    await page.click('#tabs [data-tab="judge"]');
    await page.clock.runFor(2000);
    await savedWhen(h, (st) => st.plan.proj['2026'] === 750000 && st.plan.eval.acct === true && st.plan.softCost === 12000);
    await page.click('#tabs [data-tab="plan"]');
    assert.equal(await page.inputValue('#projN'), '750000');
    assert.equal(await text(page, 'evalLevel'), '高い');
    await h.close();
  });

  test('a mode button stores the year\'s mode, the business fields and the judgement follow', async () => {
    const h = await openPlan(planned({}, { years: { 2026: { mode: 'zatsu' } } }));
    const { page } = h;
    const shown = () => page.evaluate(() => ['bizFields', 'blueLvlRow', 'appliedRow'].map((id) => !document.getElementById(id).hidden));
    assert.deepEqual(await shown(), [false, false, false]);
    await page.click('#modes [data-mode="white"]');
    assert.equal(await page.locator('#modes [data-mode="white"]').getAttribute('aria-pressed'), 'true');
    assert.deepEqual(await shown(), [true, false, false]);
    assert.equal((await peekTab(page, 'judge', '#modeLine b'))[0], '事業所得・白色申告');
    await page.click('#modes [data-mode="blue"]');
    assert.deepEqual(await shown(), [true, true, true]);
    assert.equal(await text(page, 'modeWarn'), '2026年分の青色申告承認申請の期限（2026年3月16日）を過ぎています。この年は白色申告として扱い、2027年分から青色にするなら2027年3月15日までに申請してください。');
    assert.equal((await peekTab(page, 'judge', '#modeLine b'))[0], '事業所得・青色申告（承認申請が未提出）');
    await page.fill('#kaigyo', '2026-05-10');
    assert.equal(await text(page, 'modeWarn'), '青色申告承認申請書は2026年7月10日まで（開業日から2か月以内）に出してください。出すまでは白色申告として計算しています。');
    await page.check('#blueApplied');
    assert.equal(await page.locator('#modeWarn').isVisible(), false);
    assert.equal((await peekTab(page, 'judge', '#modeLine b'))[0], '事業所得・青色申告（控除65万円）');
    const saved = await savedWhen(h, (st) => st.years['2026']?.applied === true);
    assert.deepEqual(saved.years['2026'], {
      mode: 'blue', blue: 65, kaigyo: '2026-05-10', kaigyoDone: false, applied: true, invoice: false, invoiceFrom: '',
    });
    // The timeline strikes through what has passed.
    assert.deepEqual(await page.locator('#timeline li.past time').allTextContents(), []);
    await page.fill('#kaigyo', '2026-01-20');
    assert.deepEqual(await page.locator('#timeline li.past time').allTextContents(), ['2026年3月20日']);
    await h.close();
  });

  test('2027 with a stored level of 55 offers 65 and 10 and shows 65; the stored level stays', async () => {
    const h = await openPlan(planned({}, { years: { 2027: { mode: 'blue', blue: 55 } } }));
    const { page } = h;
    await page.selectOption('#year', '2027');
    assert.deepEqual(await page.locator('#blueLvl option').evaluateAll((os) => os.map((o) => o.value)), ['65', '10']);
    assert.equal(await page.inputValue('#blueLvl'), '65');
    await page.check('#kaigyoDone');
    assert.equal((await savedWhen(h, (st) => st.years['2027'].kaigyoDone)).years['2027'].blue, 55);
    await page.selectOption('#blueLvl', '10');
    await savedWhen(h, (st) => st.years['2027'].blue === 10);
    await h.close();
  });

  test('a source type changes the invoice advice and the judgement\'s consumption-tax estimate at once', async () => {
    const entries = [income('a', 500000), income('b', 900000, '広告収入（AdSenseなど）')];
    const h = await openPlan(planned({}, { years: { 2026: { invoice: true } } }), { entries });
    const { page } = h;
    assert.equal(await text(page, 'invYearHead'), '2026年の収入');
    assert.equal(await page.locator('#invReco .rt').textContent(), '試算上、登録による負担のほうが大きい状態です');
    const cons = async () => (await peekTab(page, 'judge', '#verdicts > :nth-child(3) .verdict-sub'))[0];
    assert.equal(await cons(), '2027年3月31日まで・目安 9,000円');
    await page.focus('[data-srctype="広告収入（AdSenseなど）"]');
    await page.selectOption('[data-srctype="広告収入（AdSenseなど）"]', 'b2b');
    assert.equal(await page.locator('#invReco .rt').textContent(), '試算上、今は登録しない場合の影響が小さい状態です');
    assert.equal(await cons(), '2027年3月31日まで・目安 25,400円');
    // The select keeps the keyboard focus through the redraw.
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-srctype')), '広告収入（AdSenseなど）');
    await page.check('#b2bAsk');
    assert.equal(await page.locator('#invReco .rt').textContent(), '登録した場合と、しない場合を比べる段階です');
    await savedWhen(h, (st) => st.srcType['広告収入（AdSenseなど）'] === 'b2b' && st.plan.b2bAsk === true);
    assert.equal(await page.locator('#invFromRow').isVisible(), true);
    await h.close();
  });

  test('invoice table: sources of the year, added ones, the first five built-in; names shown as text', async () => {
    const hostile = '<svg onload=alert(1)>';
    const settings = planned({}, { custom: { income: [hostile], expense: [], accounts: [], acctMap: {} } });
    const h = await openPlan(settings, { entries: [income('a', 1000, 'その他の収入')] });
    const rows = await h.page.locator('#srcTypeBody tr').evaluateAll((rs) => rs.map((r) => [r.cells[0].textContent, r.cells[2].textContent]));
    assert.deepEqual(rows, [
      ['その他の収入', '1,000円'],
      [hostile, '0円'],
      ['ゲーム・アプリ販売（itch.ioなど）', '0円'],
      ['投げ銭・支援（Ko-fiなど）', '0円'],
      ['広告収入（AdSenseなど）', '0円'],
      ['コンテンツ販売（noteなど）', '0円'],
      ['アフィリエイト', '0円'],
    ]);
    assert.equal(await h.page.locator('#srcTypeBody svg').count(), 0);
    assert.equal(await h.page.getByLabel(`${hostile}の相手`).inputValue(), 'consumer');
    await h.close();
  });
}
