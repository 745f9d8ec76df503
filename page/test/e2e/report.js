// Report screen in the built page: the figures of each mode, the balance sheet across two years,
// the CSV buttons and their export messages, the copy with its fallback, links, print and hostile text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../../testing/harness.js';

const EVIL = '<img src=x onerror=alert(1)>';
const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });
const entry = (o) => ({ currency: 'JPY', foreign: null, fx: null, ratio: 100, withholding: 0, evidence: '', memo: '', ...o });

// The example year: a dollar receipt, a note sale, two expenses and a half-used straight-line PC.
const EXAMPLE = [
  entry({ id: 'i1', date: '2026-10-12', kind: 'income', source: 'ゲーム・アプリ販売（itch.ioなど）', memo: '投げ銭', currency: 'USD', foreign: 42, fx: 149.1, amount: 6262, biz: 'ゲーム' }),
  entry({ id: 'i2', date: '2026-11-30', kind: 'income', source: 'コンテンツ販売（noteなど）', memo: EVIL, amount: 18000, biz: EVIL, withholding: 1838 }),
  entry({ id: 'x1', date: '2026-10-20', kind: 'expense', source: 'ドメイン・サーバー', amount: 1650 }),
  entry({ id: 'x2', date: '2026-11-05', kind: 'expense', source: 'AIツール利用料', memo: 'a,"b"', amount: 3000, ratio: 50, biz: 'ゲーム' }),
  entry({ id: 'pc', date: '2026-04-15', kind: 'expense', source: 'パソコン・機材', memo: 'ノートPC', amount: 300000, ratio: 50, asset: { method: 'teigaku', life: 4 }, biz: 'ゲーム' }),
];
const year = (mode, applied = false) => ({ mode, applied, blue: 65 });
const store = (mode, applied, more = {}) =>
  doc(EXAMPLE, { years: { 2026: year(mode, applied), 2027: year(mode, applied) }, bizList: ['ゲーム'], ...more });

const NOW = '2026-12-20T09:00:00';

async function openReport(opts) {
  const h = await openPage({ now: NOW, ...opts });
  await h.page.click('#tabs [data-tab="report"]');
  return h;
}

const rowsOf = (page, sel) =>
  page.$$eval(sel, (trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent.trim()).join('|')));

const report = (page) =>
  page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const rows = (sel) => [...document.querySelectorAll(sel)].map((tr) => [...tr.children].map((c) => c.textContent.trim()).join('|'));
    return {
      title: text('reportTitle'),
      lead: text('reportLead'),
      head: rows('#repHead tr'),
      body: rows('#repBody tr'),
      foot: rows('#repFoot tr'),
      figures: [...document.querySelectorAll('#repFigures .fig')].map((f) => f.innerText.replace(/\n/g, '/')),
      bs: rows('#bsBox tr'),
      dep: rows('#depBox tr'),
      biz: rows('#bizBox tr'),
      steps: [...document.querySelectorAll('#repSteps li')].map((li) => li.textContent),
      note: text('repNote'),
      shown: ['dlCsv', 'dlJournal', 'dlLedger', 'copyCsv'].filter((id) => !document.getElementById(id).hidden),
    };
  });

export default function () {
  test('zatsu: income per payer, the figures, the steps; assets and businesses still listed', async () => {
    const h = await openReport({ store: store('zatsu') });
    const r = await report(h.page);
    assert.equal(r.title, '2026年分 雑所得（業務）の内訳');
    assert.equal(r.lead, '確定申告書等作成コーナーでも、市区町村の住民税申告書でも、支払者（収益元）ごとに入力します。');
    assert.deepEqual(r.head, ['収益元（支払者）|収入金額|源泉・外国税']);
    assert.deepEqual(r.body, ['ゲーム・アプリ販売（itch.ioなど）|6,262円|—', 'コンテンツ販売（noteなど）|18,000円|1,838円']);
    assert.deepEqual(r.foot, ['収入の合計|24,262円|1,838円']);
    assert.deepEqual(r.figures, ['必要経費/31,275円', '所得金額/−7,013円', '差し引かれた税/1,838円']);
    assert.deepEqual(r.bs, []);
    assert.deepEqual(r.dep.slice(1), ['ノートPC|2026-04|300,000円|減価償却（定額法・4年）|56,250円|50%|28,125円|243,750円']);
    assert.deepEqual(r.biz, [
      '事業|収入|経費|所得',
      'ゲーム|6,262円|29,625円|−23,363円',
      `${EVIL}|18,000円|0円|18,000円`,
      '未分類|0円|1,650円|−1,650円',
      '合計|24,262円|31,275円|−7,013円',
    ]);
    assert.equal(await h.page.locator('#bizBox img, #depBox img, #journalView img').count(), 0);
    assert.equal(r.steps.length, 5);
    assert.equal(r.steps[0], '確定申告書等作成コーナーを開き、「作成開始」→ スマホ・マイナンバーカードでのe-Taxが最短。');
    assert.equal(r.note, '確定申告をしない年は、左の表と経費の合計を持って住んでいる市区町村へ住民税の申告をします。');
    assert.deepEqual(r.shown, ['dlCsv', 'copyCsv']);
    await h.close();
  });

  test('zatsu without income; white mode; blue without approval', async () => {
    const exp = entry({ id: 'x', date: '2026-02-01', kind: 'expense', source: '書籍・資料', amount: 2000 });
    let h = await openReport({ store: doc([exp]) });
    let r = await report(h.page);
    assert.deepEqual(r.body, ['収入の記録がありません。']);
    assert.deepEqual(r.foot, ['収入の合計|0円|0円']);
    assert.deepEqual([r.dep, r.biz], [[], []]);
    await h.close();

    h = await openReport({ store: store('white') });
    r = await report(h.page);
    assert.equal(r.title, '2026年分 収支内訳書の数字');
    assert.equal(r.lead, '収支内訳書（一般用）の科目ごとに入力します。');
    assert.deepEqual(r.body, ['売上（収入）金額|24,262円', '減価償却費|28,125円', '通信費|3,150円']);
    assert.deepEqual(r.foot, ['経費の合計|31,275円', '差引金額（収入−経費）|−7,013円']);
    assert.deepEqual(r.figures, ['事業所得の金額/−7,013円', '差し引かれた税/1,838円', '支払者ごとの内訳/ゲーム・アプリ販売（itch.ioなど） 6,262円/コンテンツ販売（noteなど） 18,000円']);
    assert.equal(r.steps[2], '事業所得の金額が確定申告書に自動で反映される。');
    assert.equal(r.note, '白色でも収入と経費の帳簿の記帳・保存が必要です。');
    assert.deepEqual(r.shown, ['dlCsv', 'copyCsv']);
    await h.close();

    h = await openReport({ store: store('blue', false) });
    r = await report(h.page);
    assert.equal(r.title, '2026年分 収支内訳書の数字');
    assert.ok(r.lead.endsWith('青色申告承認申請が未提出のため、白色として出しています。'));
    assert.equal(r.foot.length, 2);
    assert.deepEqual(r.bs, []);
    assert.deepEqual(r.shown, ['dlCsv', 'dlJournal', 'dlLedger', 'copyCsv']);
    await h.close();
  });

  test('approved blue: deduction, balance sheet, journal view; the next year opens with the book value', async () => {
    const income = entry({ id: 'big', date: '2026-06-01', kind: 'income', source: 'アフィリエイト', amount: 1000000 });
    const h = await openReport({ store: doc([...EXAMPLE, income], { years: { 2026: year('blue', true), 2027: year('blue', true) } }) });
    const { page } = h;
    let r = await report(page);
    assert.equal(r.title, '2026年分 青色申告決算書（損益計算書）の数字');
    assert.deepEqual(r.foot, ['経費の合計|31,275円', '差引金額（収入−経費）|992,987円', '青色申告特別控除（65万円まで）|650,000円']);
    assert.equal(r.figures[0], '事業所得の金額/342,987円');
    assert.deepEqual(r.bs, [
      '資産の部|期首|期末|負債・資本の部|期末',
      '事業主貸|—|1,052,387円|事業主借|303,150円',
      '工具器具備品など|0円|243,750円|元入金|0円',
      '|||青色申告特別控除前の所得金額|992,987円',
      '合計|0円|1,296,137円|合計|1,296,137円',
    ]);
    assert.equal(r.steps[0], '確定申告書等作成コーナーで「決算書・収支内訳書」を選ぶ（その後、確定申告書に進む）。65万円控除はe-Taxでの提出が条件です。');
    assert.equal(r.steps[2], '貸借対照表に、左の期首・期末の金額を入力。');
    assert.ok(r.note.startsWith('帳簿（仕訳帳・総勘定元帳）は提出しませんが'));

    await page.click('#journalBox summary');
    // The journal is drawn on the details' toggle event, which fires a task after the click.
    await page.waitForSelector('#journalView tbody tr');
    const journal = await rowsOf(page, '#journalView tbody tr');
    assert.equal(journal.length, 8);
    assert.equal(journal[0], '2026-04-15|工具器具備品|300,000円|事業主借|300,000円|パソコン・機材 ノートPC（取得）');
    assert.equal(journal[5], `2026-11-30|事業主貸|18,000円|売上高|18,000円|コンテンツ販売（noteなど） ${EVIL}`);
    assert.equal(await page.locator('#journalView img').count(), 0);

    await page.selectOption('#year', '2027');
    r = await report(page);
    assert.deepEqual(r.dep.slice(1), ['ノートPC|2026-04|300,000円|減価償却（定額法・4年）|75,000円|50%|37,500円|168,750円']);
    assert.deepEqual(r.foot.slice(0, 2), ['経費の合計|37,500円', '差引金額（収入−経費）|−37,500円']);
    assert.deepEqual(r.bs.slice(1), [
      '事業主貸|—|37,500円|事業主借|0円',
      '工具器具備品など|243,750円|168,750円|元入金|243,750円',
      '|||青色申告特別控除前の所得金額|−37,500円',
      '合計|243,750円|206,250円|合計|206,250円',
    ]);
    // The open journal follows the year.
    assert.equal((await rowsOf(page, '#journalView tbody tr')).length, 2);
    await h.close();
  });

  test('each CSV button posts one export with its name and exact text; the callback reports beside it', async () => {
    const h = await openReport({ store: store('blue', true) });
    const { page } = h;
    const exports = () => h.messages.filter((m) => m.op === 'export');

    await page.click('#dlCsv');
    await h.settled();
    assert.equal(exports().length, 1);
    const rec = exports()[0];
    assert.deepEqual(Object.keys(rec), ['op', 'name', 'text']);
    assert.equal(rec.name, 'tamarino_2026.csv');
    const lines = rec.text.split('\r\n');
    assert.ok(rec.text.startsWith('\uFEFF日付,区分,事業,'));
    assert.ok(!rec.text.endsWith('\r\n') && !rec.text.includes('\n\n'));
    assert.equal(lines.length, 6);
    assert.equal(lines[2], '2026-10-12,収入,ゲーム,ゲーム・アプリ販売（itch.ioなど）,売上高,投げ銭,USD,42,149.1,6262,,,,,');
    assert.equal(lines[4], '2026-11-05,経費,ゲーム,AIツール利用料,通信費,"a,""b""",JPY,,,3000,50,1500,,,');
    assert.equal(lines[5], `2026-11-30,収入,${EVIL},コンテンツ販売（noteなど）,売上高,${EVIL},JPY,,,18000,,,,1838,`);
    assert.equal(await page.textContent('#csvMsg'), '書き出しました。');

    h.exportAnswer = false;
    await page.click('#dlJournal');
    await h.settled();
    assert.equal(exports()[1].name, 'shiwakecho_2026.csv');
    assert.equal(exports()[1].text.split('\r\n')[0], '\uFEFF日付,借方科目,借方金額,貸方科目,貸方金額,摘要');
    assert.equal(exports()[1].text.split('\r\n').length, 8);
    assert.equal(await page.textContent('#csvMsg'), '書き出せませんでした。保存先を変えてもう一度お試しください。');

    h.exportAnswer = 'cancel';
    await page.click('#dlLedger');
    await h.settled();
    assert.equal(exports()[2].name, 'sokanjo-motocho_2026.csv');
    assert.match(exports()[2].text, /^\uFEFF勘定科目,日付,相手科目,借方,貸方,残高,摘要\r\n工具器具備品,2026-04-15,事業主借,300000,,300000,/);
    // A cancelled dialog leaves the line as it was.
    assert.equal(await page.textContent('#csvMsg'), '書き出せませんでした。保存先を変えてもう一度お試しください。');
    assert.equal(exports().length, 3);
    await h.close();
  });

  test('sample mode: the records button changes its label, the book buttons do nothing', async () => {
    const h = await openReport({ store: doc([], { years: { 2026: year('blue', true) } }) });
    const { page } = h;
    assert.equal(await page.textContent('#reportTitle'), '2026年分 青色申告決算書（損益計算書）の数字（サンプル）');
    assert.deepEqual((await report(page)).dep, []);
    assert.deepEqual((await report(page)).bs.slice(2, 3), ['|||元入金|0円']);
    await page.click('#dlCsv');
    await page.click('#dlJournal');
    await page.click('#dlLedger');
    await h.settled();
    assert.equal(await page.textContent('#dlCsv'), '記録を追加すると保存できます');
    assert.equal(h.messages.filter((m) => m.op === 'export').length, 0);
    await h.close();
  });

  test('copy: the text without byte-order mark, or selected for copying by hand when refused', async () => {
    const h = await openReport({ store: store('zatsu') });
    const { page } = h;
    await h.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.click('#copyCsv');
    await page.waitForFunction(() => document.getElementById('copyCsv').textContent !== 'CSVをコピー');
    assert.equal(await page.textContent('#copyCsv'), 'コピーしました');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.startsWith('日付,区分,'));
    assert.equal(copied, await page.inputValue('#csvBox'));
    assert.ok(await page.isVisible('#csvBox'));

    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new Error('refused'));
      document.getElementById('copyCsv').textContent = 'CSVをコピー';
    });
    await page.click('#copyCsv');
    await page.waitForFunction(() => document.getElementById('copyCsv').textContent !== 'CSVをコピー');
    assert.equal(await page.textContent('#copyCsv'), '選択した文字をコピーしてください');
    const sel = await page.evaluate(() => {
      const box = document.getElementById('csvBox');
      return [document.activeElement === box, box.selectionStart, box.selectionEnd, box.value.length];
    });
    assert.deepEqual(sel.slice(0, 3), [true, 0, sel[3]]);
    await h.close();
  });

  test('the tax agency link opens through the bridge and the page stays', async () => {
    const h = await openReport({ store: store('zatsu') });
    const { page } = h;
    const url = page.url();
    await page.click('#repSteps a');
    await h.settled();
    assert.deepEqual(h.messages.filter((m) => m.op === 'open'), [{ op: 'open', url: 'https://www.keisan.nta.go.jp/' }]);
    assert.equal(page.url(), url);
    assert.equal(page.context().pages().length, 1);
    await h.close();
  });

  test('print: no tabs, buttons or toast, light colours even in the dark theme', async () => {
    const h = await openReport({ store: store('blue', true), colorScheme: 'dark' });
    const { page } = h;
    await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<div class="toast" id="fakeToast">x</div>'));
    await page.emulateMedia({ media: 'print' });
    const seen = await page.evaluate(() => ({
      tabs: getComputedStyle(document.getElementById('tabs')).display,
      button: getComputedStyle(document.getElementById('dlCsv')).display,
      toast: getComputedStyle(document.getElementById('fakeToast')).display,
      bg: getComputedStyle(document.body).backgroundColor,
      ink: getComputedStyle(document.getElementById('reportTitle')).color,
      table: document.getElementById('bsBox').offsetHeight > 0,
    }));
    assert.deepEqual(seen, { tabs: 'none', button: 'none', toast: 'none', bg: 'rgb(255, 255, 255)', ink: 'rgb(27, 34, 48)', table: true });
    await h.close();
  });
}
