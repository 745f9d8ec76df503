// Entry form and ledger in the built page, as a user drives them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, peekTab } from '../../testing/harness.js';

const NOW = '2026-06-01T09:00:00';
const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const entry = (id, date, kind, extra = {}) => ({
  id, date, kind, source: kind === 'income' ? 'アフィリエイト' : 'ドメイン・サーバー', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount: 1000, ratio: 100, withholding: 0, evidence: '', ...(kind === 'expense' ? { account: '通信費' } : {}), ...extra,
});
const HOSTILE = '<img src=x onerror=alert(1)>';
const FIELD_ORDER = ['date', 'kind', 'source', 'memo', 'currency', 'foreign', 'fx', 'amount', 'ratio', 'withholding', 'evidence'];

async function open(store, opts = {}) {
  const h = await openPage({ store, now: NOW, ...opts });
  h.dialogs = [];
  h.page.on('dialog', (d) => {
    h.dialogs.push(d.message());
    d.dismiss().catch(() => {});
  });
  await h.page.click('#tabs [data-tab="ledger"]');
  return h;
}

const text = (page, id) => page.$eval('#' + id, (el) => el.textContent);
const value = (page, id) => page.$eval('#' + id, (el) => el.value);
const rows = (page) =>
  page.$$eval('#ledgerBody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 8).map((c) => c.innerText.replace(/\n/g, '/')).join('|')));
const options = (page, id) => page.$$eval(`#${id} option`, (os) => os.map((o) => o.textContent));
const del = (page, id) => page.locator(`[data-del="${id}"]`);
const save = (page) => page.click('#saveBtn');

// Breaks the post box the storage client sends through, as a host that went away would.
const refusePosts = (page, on) =>
  page.evaluate((on) => {
    const box = window.webkit.messageHandlers.store;
    if (on) {
      window.__keptPost = box.postMessage;
      box.postMessage = () => {
        throw new Error('gone');
      };
    } else box.postMessage = window.__keptPost;
  }, on);

export default function () {
  test('an income in dollars and an expense at 50 % reach the ledger, the sums, the judgement and one save each', async () => {
    const h = await open(null);
    const { page } = h;
    assert.equal(await text(page, 'ledgerTitle'), '2026年の記録（サンプル）');
    assert.equal(await page.$$eval('#ledgerBody tr.demo-row', (r) => r.length), 4);
    assert.equal(await page.$$eval('#ledgerBody [data-del]', (r) => r.length), 0);

    await page.fill('#eMemo', '投げ銭');
    await page.selectOption('#eCur', 'USD');
    assert.equal(await text(page, 'eAmtLabel'), '金額（ドル）');
    assert.equal(await text(page, 'eFxLabel'), 'その日のTTM（1ドルあたりの円）');
    await page.fill('#eAmt', '42');
    assert.equal(await text(page, 'calcLine'), 'TTMを入れると円に換算します');
    await page.fill('#eFx', '149.1');
    assert.equal(await text(page, 'calcLine'), '円換算 6,262円');
    await save(page);
    const [first] = await h.waitForSaves(1);
    assert.equal(await text(page, 'calcLine'), '保存しました。');
    const e = first.entries[0];
    assert.deepEqual(Object.keys(e), [...FIELD_ORDER, 'id', 'updatedAt']);
    assert.deepEqual([e.currency, e.foreign, e.fx, e.amount, e.memo], ['USD', 42, 149.1, 6262, '投げ銭']);
    assert.match(e.id, /^e[0-9a-z]+$/);
    assert.equal(await value(page, 'eAmt'), '', 'the form was reset');
    assert.equal(await value(page, 'eCur'), 'JPY');

    await page.click('[data-kind="expense"]');
    await page.selectOption('#eSource', 'AIツール利用料');
    assert.equal(await value(page, 'eAcct'), '通信費');
    await page.fill('#eAmt', '3000');
    await page.fill('#eRatio', '50');
    assert.equal(await text(page, 'calcLine'), '経費にするのは 1,500円');
    await save(page);
    const saves = await h.waitForSaves(2);
    assert.equal(saves.length, 2);
    assert.deepEqual(Object.keys(saves[1].entries[1]), [...FIELD_ORDER, 'account', 'id', 'updatedAt']);
    assert.equal(await page.$eval('[data-kind="expense"]', (b) => b.getAttribute('aria-pressed')), 'true', 'the kind survives the save');

    assert.equal(await text(page, 'ledgerTitle'), '2026年の記録');
    assert.equal(await text(page, 'ledgerCount'), '2件');
    assert.deepEqual(await rows(page), [
      // One day: the stored order.
      '2026-06-01|収入|ゲーム・アプリ販売（itch.ioなど）|投げ銭/$42.00 × 149.1円|6,262円|—|—|',
      '2026-06-01|経費|AIツール利用料/通信費||3,000円|1,500円/50%|—|',
    ]);
    assert.equal(await page.$eval('#ledgerSum', (el) => el.innerText.replace(/\s+/g, ' ')), '収入 6,262円 経費 1,500円 所得 4,762円');
    assert.deepEqual(await peekTab(page, 'judge', '#fIncome, #fExpense'), ['6,262円', '1,500円']);
    assert.doesNotMatch((await peekTab(page, 'judge', '#meterFill', 'style'))[0], /width: 0%/);
    assert.equal(await page.locator('#demoNotice').isVisible(), false);
    assert.equal(h.saves().length, 2);
    await h.close();
  });

  test('the form refuses a missing rate (focus on the rate) and a zero amount; 0.4 yen passes the browser check', async () => {
    const h = await open(doc([entry('a', '2026-02-01', 'income')]));
    const { page } = h;
    await page.selectOption('#eCur', 'KRW');
    assert.equal(await text(page, 'eFxLabel'), 'その日のTTM（100ウォンあたりの円）');
    assert.equal(await page.getAttribute('#eFx', 'placeholder'), '例：11.22');
    assert.equal(await text(page, 'eAmtLabel'), '金額（ウォン）');
    await page.fill('#eAmt', '50000');
    await save(page);
    assert.equal(await text(page, 'calcLine'), '外貨の場合は、その日のTTMを入れてください。');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'eFx');
    await page.fill('#eFx', '11.22');
    assert.equal(await text(page, 'calcLine'), '円換算 5,610円');
    await page.selectOption('#eCur', 'JPY');
    assert.equal(await page.locator('#fxRow').isVisible(), false);
    await page.fill('#eAmt', '0.4');
    await save(page);
    assert.equal(await text(page, 'calcLine'), '金額を入れてください。');
    assert.equal(h.saves().length, 0);
    await h.close();
  });

  test('a save the storage client refuses keeps the form and the edit; a retry saves one entry; a refused delete says 失敗', async () => {
    const h = await open(doc([entry('a', '2026-02-01', 'income', { memo: '元' }), entry('b', '2026-03-01', 'expense')]));
    const { page } = h;
    await page.click('[data-edit="a"]');
    assert.equal(await text(page, 'formTitle'), '記録を編集');
    await page.fill('#eMemo', '直した');
    await refusePosts(page, true);
    await save(page);
    assert.equal(await text(page, 'calcLine'), '保存できませんでした（保存先に書き込めません）。もう一度お試しください。');
    assert.equal(await text(page, 'formTitle'), '記録を編集');
    assert.equal(await value(page, 'eMemo'), '直した');
    assert.equal(await page.isEnabled('#saveBtn'), true);

    // A new entry refused twice, then accepted: one entry, not three.
    await page.click('#cancelEdit');
    await page.fill('#eAmt', '777');
    await save(page);
    await save(page);
    assert.equal(await value(page, 'eAmt'), '777');
    await del(page, 'b').click();
    await del(page, 'b').click();
    assert.equal(await del(page, 'b').textContent(), '失敗');
    assert.equal(await del(page, 'b').isEnabled(), true);
    await refusePosts(page, false);
    await save(page);
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries.map((e) => [e.memo, e.amount]), [['元', 1000], ['', 1000], ['', 777]], 'the refused edit and delete left no trace');

    // The host's write fails later: the form has said 保存しました。, the store notice tells the rest.
    h.failNextSave('ディスクがいっぱいです');
    await page.fill('#eAmt', '5');
    await save(page);
    await h.waitForSaves(2);
    assert.equal(await text(page, 'calcLine'), '保存しました。');
    assert.match(await text(page, 'storeNotice'), /記録をファイルに保存できませんでした（ディスクがいっぱいです）/);
    await h.close();
  });

  test('copying: 31 January gives 28 February; a foreign entry comes without its rate', async () => {
    const h = await open(doc([
      entry('j', '2026-01-31', 'expense', { source: '消えた支払先', account: '新聞図書費', ratio: 40, memo: '本', evidence: 'PDF' }),
      entry('u', '2026-03-10', 'income', { currency: 'EUR', foreign: 10.5, fx: 185.12, amount: 1944, withholding: 3 }),
    ]));
    const { page } = h;
    await page.click('[data-dup="j"]');
    assert.equal(await text(page, 'formTitle'), '記録を追加（複製）');
    assert.deepEqual(
      await Promise.all(['eDate', 'eSource', 'eAcct', 'eRatio', 'eMemo', 'eEv', 'eAmt'].map((id) => value(page, id))),
      ['2026-02-28', '消えた支払先', '新聞図書費', '40', '本', 'PDF', '1000'],
    );
    assert.equal(await text(page, 'calcLine'), '翌月の同じ日付で複製しました。日付や金額を確かめて「追加する」を押してください。');
    await page.click('[data-dup="u"]');
    assert.deepEqual(
      await Promise.all(['eDate', 'eCur', 'eAmt', 'eFx', 'eWh'].map((id) => value(page, id))),
      ['2026-04-10', 'EUR', '10.5', '', '3'],
    );
    assert.match(await text(page, 'calcLine'), /外貨の場合は、その日のTTMを入れ直してください。$/);
    await page.fill('#eFx', '180');
    await save(page);
    const [saved] = await h.waitForSaves(1);
    const copy = saved.entries[2];
    assert.notEqual(copy.id, 'u');
    assert.deepEqual([copy.date, copy.amount, copy.fx], ['2026-04-10', 1890, 180]);
    await h.close();
  });

  test('editing keeps the import identifier; a deleted business shows as none and is removed; a reset follows the business switch', async () => {
    const h = await open(doc([
      entry('m', '2026-02-01', 'expense', { mfId: 'mf-abc', source: 'ソフト・素材', account: '消耗品費', amount: 2200 }),
      entry('g', '2026-02-02', 'income', { biz: '消した事業' }),
      entry('k', '2026-02-03', 'income', { biz: 'ゲーム' }),
    ], { bizList: ['ゲーム'] }));
    const { page } = h;
    await page.click('[data-edit="m"]');
    await page.fill('#eAmt', '2500');
    await save(page);
    let [saved] = await h.waitForSaves(1);
    const m = saved.entries[0];
    assert.equal(m.mfId, 'mf-abc');
    assert.deepEqual([m.id, m.amount, m.account], ['m', 2500, '消耗品費']);

    const bar = () => page.$$eval('#bizBar .seg-btn', (bs) => bs.map((b) => b.textContent));
    assert.deepEqual(await bar(), ['すべて3', 'ゲーム1', '消した事業1', '未分類1']);
    await page.click('[data-edit="g"]');
    assert.equal(await value(page, 'eBiz'), '');
    assert.equal(await page.$eval('#eBiz', (s) => s.selectedOptions[0].textContent), '（分けない）');
    await save(page);
    [, saved] = await h.waitForSaves(2);
    assert.equal('biz' in saved.entries[1], false);
    assert.deepEqual(await bar(), ['すべて3', 'ゲーム1', '未分類2'], 'the counts follow the saved entries');

    await page.click('[data-bizview="ゲーム"]');
    assert.equal(await text(page, 'ledgerCount'), '1件（全3件）');
    assert.match(await text(page, 'ledgerSum'), /絞り込み中の合計です。/);
    await page.click('[data-edit="k"]');
    await page.click('#cancelEdit');
    assert.equal(await value(page, 'eBiz'), 'ゲーム');
    await h.close();
  });

  test('two-step delete: armed for 3 seconds, then it reads 削除 again; a second click within deletes', async () => {
    const h = await open(doc([entry('a', '2026-02-01', 'income'), entry('b', '2026-02-02', 'income')]), { fakeTimers: true });
    const { page } = h;
    await del(page, 'a').click();
    assert.equal(await del(page, 'a').textContent(), '本当に削除');
    assert.equal(await del(page, 'a').evaluate((b) => b.classList.contains('armed')), true);
    assert.equal(await del(page, 'b').textContent(), '削除', 'each button arms on its own');
    await page.clock.runFor(3000);
    assert.equal(await del(page, 'a').textContent(), '削除');
    assert.equal(await del(page, 'a').evaluate((b) => b.classList.contains('armed')), false);
    await del(page, 'a').click();
    await page.clock.runFor(2000);
    await del(page, 'a').click();
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries.map((e) => e.id), ['b']);
    assert.equal(await del(page, 'a').count(), 0);
    assert.equal(await text(page, 'ledgerCount'), '1件');
    await h.close();
  });

  test('filters: a source the next year lacks falls back; carried depreciation only where depreciation can be', async () => {
    const pc = entry('p', '2026-04-15', 'expense', { source: 'パソコン・機材', account: '消耗品費', amount: 300000, asset: { method: 'teigaku', life: 4 } });
    const h = await open(doc([
      pc,
      entry('a', '2026-05-01', 'income', { source: 'アフィリエイト', amount: 5000 }),
      entry('x', '2027-05-01', 'income', { source: 'コンテンツ販売（noteなど）', amount: 7000 }),
      entry('y', '2027-05-02', 'expense', { amount: 2000 }),
    ]));
    const { page } = h;
    const labels = await options(page, 'ledgerFilter');
    assert.ok(labels.includes('勘定科目：減価償却費') && !labels.includes('勘定科目：消耗品費'), labels.join());
    await page.selectOption('#ledgerFilter', 'a:減価償却費');
    assert.deepEqual((await rows(page)).map((r) => r.split('|')[0]), ['2026-04-15']);
    assert.match((await rows(page))[0], /パソコン・機材\/減価償却費/);
    assert.match((await rows(page))[0], /56,250円\/減価償却（定額法・4年）/);

    await page.selectOption('#ledgerFilter', 's:アフィリエイト');
    await page.selectOption('#year', '2027');
    assert.equal(await value(page, 'ledgerFilter'), '*');
    const sum = () => page.$eval('#ledgerSum', (el) => el.innerText.replace(/\s+/g, ' '));
    assert.equal(await sum(), '収入 7,000円 経費 77,000円 所得 −70,000円 （前年までに買った資産の償却費 75,000円 を含む）');
    await page.selectOption('#ledgerFilter', 'k:income');
    assert.equal(await sum(), '収入 7,000円 経費 0円 所得 7,000円 絞り込み中の合計です。判定はすべての記録で行います。');
    assert.equal(await text(page, 'ledgerCount'), '1件（全2件）');
    await page.selectOption('#ledgerFilter', 'k:expense');
    assert.match(await sum(), /経費 77,000円.*償却費 75,000円 を含む/);
    await h.close();
  });

  test('an expense of 150,000 yen offers the write-off methods of its date and mode and stores the choice; another year switches', async () => {
    const h = await open(doc([entry('a', '2026-02-01', 'income')], { years: { 2026: { mode: 'blue', applied: true } } }));
    const { page } = h;
    await page.click('[data-kind="expense"]');
    await page.fill('#eAmt', '99999');
    assert.equal(await page.locator('#assetRow').isVisible(), false);
    await page.fill('#eAmt', '150000');
    assert.deepEqual(await page.$$eval('#eAsset option', (os) => os.map((o) => o.value)), ['shougaku', 'ikkatsu', 'teigaku']);
    assert.equal(await text(page, 'calcLine'), 'この年に全額を経費にします（年300万円まで）');
    await page.selectOption('#eAsset', 'teigaku');
    assert.equal(await page.locator('#lifeRow').isVisible(), true);
    await page.selectOption('#eAsset', 'ikkatsu');
    assert.equal(await page.locator('#lifeRow').isVisible(), false);
    assert.equal(await text(page, 'calcLine'), 'この年に経費にするのは 50,000円（残りは翌年以降）');
    // In 2027 (no blue approval) the special rule is not offered; the chosen method stays.
    await page.fill('#eDate', '2027-03-01');
    assert.deepEqual(await page.$$eval('#eAsset option', (os) => os.map((o) => o.value)), ['ikkatsu', 'teigaku']);
    assert.equal(await value(page, 'eAsset'), 'ikkatsu');
    await save(page);
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.entries[1].asset, { method: 'ikkatsu', life: 4 });
    assert.equal(await value(page, 'year'), '2027');
    assert.equal(await text(page, 'ledgerTitle'), '2027年の記録');
    assert.match((await rows(page))[0], /50,000円\/一括償却資産（3年で均等）/);
    await page.click('[data-kind="income"]');
    assert.equal(await page.locator('#assetRow').isVisible(), false);
    await h.close();
  });

  test('a custom payee gets the account chosen in the form as its default; an existing name is only selected', async () => {
    const h = await open(doc([entry('a', '2026-02-01', 'income')]), { fakeTimers: true });
    const { page } = h;
    await page.click('[data-kind="expense"]');
    await page.selectOption('#eAcct', '外注工賃');
    await page.selectOption('#eSource', '__add');
    assert.equal(await page.locator('#addRow').isVisible(), true);
    assert.equal(await text(page, 'addLabel'), '追加する支払先の名前');
    assert.equal(await page.locator('#addTypeRow').isVisible(), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'addName');
    await page.keyboard.press('Enter');
    assert.equal(await text(page, 'addMsg'), '名前を入れてください。');
    await page.fill('#addName', '  撮影   スタジオ ');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#addRow').isVisible(), false);
    assert.equal(await text(page, 'calcLine'), '「撮影 スタジオ」を追加しました。');
    assert.equal(await value(page, 'eSource'), '撮影 スタジオ');
    await page.clock.runFor(300);
    const [saved] = await h.waitForSaves(1);
    assert.deepEqual(saved.settings.custom.expense, ['撮影 スタジオ']);
    assert.deepEqual(saved.settings.custom.acctMap, { '撮影 スタジオ': '外注工賃' });
    const chips = async () => (await peekTab(page, 'setup', '#customList'))[0];
    assert.match(await chips(), /撮影 スタジオ/, 'the situation list shows the new payee at once');
    assert.equal(saved.entries.length, 1, 'Enter in the name did not submit the entry');

    // After a save the form is new again, and the payee brings its default account.
    await page.fill('#eAmt', '100');
    await save(page);
    await h.waitForSaves(2);
    assert.equal(await value(page, 'eAcct'), '外注工賃', 'the kept payee brings its account');
    await page.selectOption('#eSource', 'ソフト・素材');
    assert.equal(await value(page, 'eAcct'), '消耗品費');
    await page.selectOption('#eSource', '撮影 スタジオ');
    assert.equal(await value(page, 'eAcct'), '外注工賃');
    await page.selectOption('#eSource', '__add');
    await page.fill('#addName', '交通費');
    await page.click('#addOk');
    assert.equal(await value(page, 'eSource'), '交通費');
    assert.deepEqual(await page.evaluate(() => document.querySelectorAll('#eSource option[value="交通費"]').length), 1);

    // Deleted on the situation screen: the form's list follows without a render.
    await page.click('#tabs [data-tab="setup"]');
    const chip = page.locator('#customList [data-delcustom="expense"]').first();
    await chip.click();
    await chip.click();
    await page.click('#tabs [data-tab="ledger"]');
    assert.equal((await options(page, 'eSource')).includes('撮影 スタジオ'), false);
    await h.close();
  });

  test('typing never loses to a render, and the live line follows without one', async () => {
    const h = await open(doc([entry('a', '2026-02-01', 'income')], { bizList: ['ゲーム'] }));
    const { page } = h;
    await page.selectOption('#eCur', 'USD');
    await page.fill('#eFx', '150');
    await page.evaluate(() => (document.querySelector('#ledgerBody tr').dataset.mark = 'same'));
    await page.click('#eAmt');
    await page.keyboard.type('12.5');
    assert.equal(await text(page, 'calcLine'), '円換算 1,875円');
    assert.equal(await page.$eval('#ledgerBody tr', (tr) => tr.dataset.mark), 'same', 'no render while typing');
    // A render while the amount has the focus (the year listener) keeps the typed text and the focus.
    await page.evaluate(() => document.getElementById('year').dispatchEvent(new Event('change')));
    assert.equal(await page.$eval('#ledgerBody tr', (tr) => tr.dataset.mark ?? null), null, 'the render ran');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'eAmt');
    assert.equal(await value(page, 'eAmt'), '12.5');
    await h.close();
  });

  test('hostile text stays text in the selects, the ledger and the live line', async () => {
    const h = await open(doc(
      [entry('a', '2026-02-01', 'expense', { memo: HOSTILE, source: HOSTILE, biz: HOSTILE, evidence: HOSTILE, account: HOSTILE })],
      { bizList: [HOSTILE], custom: { income: [], expense: [HOSTILE], accounts: [HOSTILE], acctMap: {} } },
    ));
    const { page } = h;
    const row = (await rows(page))[0];
    assert.ok(row.includes(`${HOSTILE}/${HOSTILE}/事業：${HOSTILE}|${HOSTILE}|`), row);
    assert.ok((await options(page, 'eBiz')).includes(HOSTILE));
    assert.ok((await options(page, 'ledgerFilter')).includes('収益元・支払先：' + HOSTILE));
    assert.ok((await page.$$eval('#bizBar button', (b) => b.map((x) => x.textContent))).some((t) => t.startsWith(HOSTILE)));
    await page.click('[data-kind="expense"]');
    assert.ok((await options(page, 'eSource')).includes(HOSTILE));
    assert.ok((await options(page, 'eAcct')).includes(HOSTILE));
    await page.selectOption('#eBiz', '__add');
    await page.fill('#addName', '<b>x</b>');
    await page.click('#addOk');
    assert.equal(await text(page, 'calcLine'), '「<b>x</b>」を追加しました。');
    await page.click('[data-edit="a"]');
    assert.equal(await value(page, 'eSource'), HOSTILE);
    assert.equal(await page.$$eval('img', (x) => x.length), 0);
    assert.equal(await page.$$eval('b', (x) => x.filter((el) => el.textContent === 'x').length), 0);
    assert.deepEqual(h.dialogs, []);
    await h.close();
  });
}
