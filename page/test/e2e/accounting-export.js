// The report's export for accounting programs in the built page: the message to the host (name,
// base64 bytes that Chromium's standard decoder reads as Shift_JIS), the notes and the outcome
// beside the button, an entry's tax checks from the form to the file, the split into files, and
// sample mode.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const entry = (o) => ({ currency: 'JPY', foreign: null, fx: null, ratio: 100, withholding: 0, evidence: '', memo: '', ...o });
const REGISTERED = { years: { 2026: { mode: 'blue', applied: true, blue: 65, invoice: true } } };

const ENTRIES = [
  entry({ id: 'i1', date: '2026-03-31', kind: 'income', source: '制作・コンサルの報酬', memo: 'ロゴ制作', amount: 110000, withholding: 11231 }),
  entry({ id: 'x1', date: '2026-06-01', kind: 'expense', source: 'その他の経費', account: '研究開発費', memo: 'エンジン, "Pro"🎮', amount: 5500 }),
];

async function openReport(store, opts = {}) {
  const h = await openPage({ now: '2026-12-20T09:00:00', store, ...opts });
  await h.page.click('#tabs [data-tab="report"]');
  return h;
}

const exportsOf = (h) => h.messages.filter((m) => m.op === 'export');
// The file's text as Chromium's standard Shift_JIS decoder reads it.
const decoded = (h, base64) =>
  h.page.evaluate((b) => new TextDecoder('shift_jis').decode(Uint8Array.from(atob(b), (c) => c.charCodeAt(0))), base64);
const notes = (page) => page.$$eval('#acctNotes li', (lis) => lis.map((li) => li.textContent));

export default function () {
  test('弥生: one export of base64 Shift_JIS bytes named for the program and year; notes and outcome beside the button', async () => {
    const h = await openReport(doc(ENTRIES, REGISTERED));
    const { page } = h;
    assert.equal(await page.textContent('#acctSave'), '会計ソフトに取り込む仕訳を保存');
    assert.deepEqual(await page.$$eval('#acctProgram option', (os) => os.map((o) => o.value)), ['yayoi', 'freee', 'mf']);
    await page.click('#acctSave');
    await h.settled();
    const [m] = exportsOf(h);
    assert.deepEqual(Object.keys(m), ['op', 'name', 'base64']);
    assert.equal(m.name, 'shiwake_yayoi_2026.csv');
    assert.equal(await decoded(h, m.base64), [
      '2000,,,2026/03/31,事業主貸,,,対象外,110000,,売上高,,,課税売上込10%,110000,,制作・コンサルの報酬 ロゴ制作,,,0,,,0,0,no',
      '2000,,,2026/06/01,研究開発費,,,課対仕入込10%適格,5500,,事業主借,,,対象外,5500,,"その他の経費 エンジン, ""Pro""?",,,0,,,0,0,no',
      '',
    ].join('\r\n'));
    assert.equal(await page.textContent('#acctMsg'), '書き出しました。');
    assert.deepEqual(await notes(page), [
      '弥生の会計ソフト（弥生インポート形式）の形式（Shift_JIS）で、仕訳は2行です。',
      '消費税の課税事業者として、売上と経費に10%（記録で軽減税率とした分は8%）の税区分を付けています。',
      '取り込む前に弥生で作っておく勘定科目: 研究開発費',
      'Shift_JISで書けない文字（絵文字など）を「?」にした行が1行あります。',
    ]);

    // Another program drops the notes of the last file; a failed write says so.
    await page.selectOption('#acctProgram', 'mf');
    assert.equal(await page.isVisible('#acctNotes'), false);
    h.exportAnswer = false;
    await page.click('#acctSave');
    await h.settled();
    assert.equal(exportsOf(h)[1].name, 'shiwake_mf_2026.csv');
    assert.match(await decoded(h, exportsOf(h)[1].base64), /^取引No,取引日,借方勘定科目,/);
    assert.equal(await page.textContent('#acctMsg'), '書き出せませんでした。保存先を変えてもう一度お試しください。');
    await h.close();
  });

  test('an expense from an unregistered seller at the reduced rate, typed in the form, reaches freee\'s file', async () => {
    const h = await openPage({ now: '2026-12-20T09:00:00', store: doc(ENTRIES, REGISTERED) });
    const { page } = h;
    await page.click('#tabs [data-tab="ledger"]');
    await page.click('[data-kind="expense"]');
    assert.equal(await page.isVisible('#taxRow'), true, 'a registered year shows the tax checks');
    await page.selectOption('#eSource', '外注費');
    await page.fill('#eDate', '2026-10-01');
    await page.fill('#eAmt', '4400');
    await page.fill('#eMemo', '効果音');
    await page.check('#eReduced');
    await page.check('#eUnreg');
    await page.click('#saveBtn');
    const saves = await h.waitForSaves(1);
    const saved = saves[0].entries.find((e) => e.memo === '効果音');
    assert.deepEqual([saved.taxRate, saved.sellerRegistered], [8, false]);
    assert.equal(await page.isChecked('#eReduced'), false, 'the next entry starts unticked');

    await page.click('#tabs [data-tab="report"]');
    await page.selectOption('#acctProgram', 'freee');
    await page.click('#acctSave');
    await h.settled();
    const lines = (await decoded(h, exportsOf(h)[0].base64)).split('\r\n');
    assert.equal(lines[3], '2026/10/01,3,,外注費,課対仕入（控70）8%（軽）,4400,,事業主借,対象外,4400,,外注費 効果音');
    await h.close();
  });

  test('a year above 弥生\'s rows per file: the first press saves the first file and offers the next', async () => {
    const many = Array.from({ length: 1001 }, (_, i) =>
      entry({ id: `m${i}`, date: '2026-05-01', kind: 'expense', source: 'ドメイン・サーバー', amount: 100 + i }));
    const h = await openReport(doc(many, REGISTERED));
    const { page } = h;
    assert.equal(await page.isVisible('#acctPartRow'), false);
    await page.click('#acctSave');
    await h.settled();
    assert.equal(exportsOf(h)[0].name, 'shiwake_yayoi_2026_1.csv');
    assert.deepEqual(await page.$$eval('#acctPart option', (os) => os.map((o) => o.textContent)), ['1個目（1〜1,000行目）', '2個目（1,001〜1,001行目）']);
    assert.equal(await page.inputValue('#acctPart'), '1');
    await page.click('#acctSave');
    await h.settled();
    assert.equal(exportsOf(h)[1].name, 'shiwake_yayoi_2026_2.csv');
    assert.equal((await decoded(h, exportsOf(h)[1].base64)).split('\r\n').length, 2);
    await h.close();
  });

  test('sample mode: the button says why and nothing leaves the page', async () => {
    const h = await openReport(doc([], { years: { 2026: { mode: 'blue', applied: true, blue: 65 } } }));
    await h.page.click('#acctSave');
    await h.settled();
    assert.equal(await h.page.textContent('#acctMsg'), '記録を追加すると保存できます。サンプルの記録は書き出しません。');
    assert.equal(exportsOf(h).length, 0);
    await h.close();
  });
}
