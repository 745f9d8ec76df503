// Shell, start-up and storage client in the built page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deliver, openPage, TAB_KEY } from '../../testing/harness.js';

const entry = (id, date, extra = {}) => ({
  id, date, kind: 'income', source: 'その他の収入', memo: '', currency: 'JPY', foreign: null, fx: null,
  amount: 1000, ratio: 100, withholding: 0, evidence: '', ...extra,
});
const doc = (entries, settings = {}) => ({ app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z', entries, settings });

const visible = (page, sel) => page.locator(sel).isVisible();
const yearOptions = (page) =>
  page.$$eval('#year option', (os) => os.map((o) => (o.selected ? '*' : '') + o.value));
const selectedTab = (page) =>
  page.evaluate(() => ({
    button: document.querySelector('#tabs [aria-selected="true"]').dataset.tab,
    panels: [...document.querySelectorAll('.tab-panel')].filter((p) => !p.hidden).map((p) => p.id),
  }));

export default function () {
  test('outside the host only the refusal panel is shown', async () => {
    const h = await openPage({ native: false });
    const { page } = h;
    assert.equal(await page.locator('h2').innerText(), 'タマリノのアプリから開いてください');
    assert.equal(await page.locator('#tabs, header, #year, footer').count(), 0);
    await h.close();
  });

  test('first start without a document: sample mode, default settings, nothing saved', async () => {
    const h = await openPage({ store: null, now: '2026-05-10T09:00:00' });
    const { page } = h;
    assert.ok(await visible(page, '#demoNotice'));
    assert.equal(
      await page.locator('#demoNotice').innerText(),
      'いま表示しているのはサンプルの数字です。「記録」タブで最初の1件を追加すると、あなたの記録に切り替わります。',
    );
    assert.equal(await page.locator('#demoNotice b').innerText(), 'サンプルの数字');
    assert.ok(!(await visible(page, '#storeNotice')));
    assert.deepEqual(await selectedTab(page), { button: 'judge', panels: ['tab-judge'] });
    await page.waitForTimeout(400);
    assert.deepEqual(h.messages, []);
    await h.close();
  });

  test('a document with entries leaves sample mode', async () => {
    const h = await openPage({ store: doc([entry('a1', '2026-02-03')]), now: '2026-05-10T09:00:00' });
    assert.ok(!(await visible(h.page, '#demoNotice')));
    await h.close();
  });

  test('year selector: years of entries and settings, this year and next, default year', async () => {
    const cases = [
      { now: '2026-05-10T09:00:00', store: doc([entry('a', '2019-04-01'), entry('b', '2026-01-01')], { years: { 2030: { mode: 'white' } } }), want: ['2019', '*2026', '2027', '2030'] },
      { now: '2025-12-31T23:00:00', store: null, want: ['2025', '*2026'] },
      { now: '2027-01-01T00:30:00', store: null, want: ['2026', '*2027', '2028'] },
      { now: '2026-05-10T09:00:00', store: doc([entry('x', 'garbage'), entry('y', '0000-01-01')], { years: { abc: {} } }), want: ['*2026', '2027'] },
    ];
    for (const c of cases) {
      const h = await openPage({ store: c.store, now: c.now });
      assert.deepEqual(await yearOptions(h.page), c.want, c.now);
      await h.close();
    }
  });

  test('choosing a year re-renders with that year', async () => {
    const h = await openPage({ store: null, now: '2026-05-10T09:00:00' });
    await h.page.selectOption('#year', '2027');
    assert.deepEqual(await yearOptions(h.page), ['2026', '*2027']);
    assert.ok(await visible(h.page, '#demoNotice'));
    await h.close();
  });

  test('tab memory: a remembered tab is restored, the hidden filing guide never', async () => {
    const h = await openPage({ store: null });
    const { page } = h;
    await page.click('#tabs [data-tab="plan"]');
    assert.deepEqual(await selectedTab(page), { button: 'plan', panels: ['tab-plan'] });
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), TAB_KEY), 'plan');
    await h.reload();
    assert.deepEqual(await selectedTab(page), { button: 'plan', panels: ['tab-plan'] });

    for (const stored of ['file', 'nonsense']) {
      await page.evaluate(([k, v]) => localStorage.setItem(k, v), [TAB_KEY, stored]);
      await h.reload();
      assert.deepEqual(await selectedTab(page), { button: 'judge', panels: ['tab-judge'] }, stored);
    }
    await h.close();
  });

  test('data-goto switches the tab, keeps the address and scrolls to the top; tabs do not scroll', async () => {
    const h = await openPage({ store: null, viewport: { width: 800, height: 400 } });
    const { page } = h;
    await page.evaluate(() => {
      const panel = document.getElementById('tab-judge');
      panel.insertAdjacentHTML('beforeend', '<div style="height:3000px"></div><a href="#somewhere" id="go" data-goto="report"><span>見る</span></a>');
    });
    const before = page.url();
    await page.click('#go span');
    assert.deepEqual(await selectedTab(page), { button: 'report', panels: ['tab-report'] });
    assert.equal(page.url(), before);
    assert.equal(await page.evaluate(() => window.scrollY), 0);

    await page.evaluate(() => {
      document.querySelector('.foot').insertAdjacentHTML('afterend', '<div style="height:3000px"></div>');
      window.scrollTo(0, 120);
    });
    await page.$eval('#tabs [data-tab="todo"]', (b) => b.click());
    assert.equal(await page.evaluate(() => window.scrollY), 120);
    await h.close();
  });

  // The to-do tick boxes serve here as the settings control.
  const tick = (page, n) => page.locator('#todoList input[data-todo]').nth(n).click();

  test('settings changes within 300 ms of one another make one save, 300 ms after the last', async () => {
    const h = await openPage({ store: null, now: '2026-05-10T09:00:00', fakeTimers: true });
    const { page } = h;
    await page.click('#tabs [data-tab="todo"]');
    for (let i = 0; i < 5; i++) {
      await tick(page, i);
      await page.clock.runFor(250);
    }
    await page.clock.runFor(49);
    await page.waitForTimeout(150);
    assert.equal(h.saves().length, 0);
    await page.clock.runFor(1);
    const [doc] = await h.waitForSaves(1);
    assert.equal(Object.keys(doc.settings.done).length, 5);
    assert.deepEqual(doc.entries, []);
    await page.clock.runFor(2000);
    await page.waitForTimeout(150);
    assert.equal(h.saves().length, 1);
    await h.close();
  });

  test('a save the host cannot write shows its text until a later save succeeds', async () => {
    const h = await openPage({ store: null });
    const { page } = h;
    const notice = page.locator('#storeNotice');
    await page.click('#tabs [data-tab="todo"]');
    h.failNextSave('容量が足りません');
    await tick(page, 0);
    await h.waitForSaves(1);
    assert.match(await notice.innerText(), /^記録をファイルに保存できませんでした（容量が足りません）。/);
    await tick(page, 1);
    const docs = await h.waitForSaves(2);
    assert.equal(Object.keys(docs[1].settings.done).length, 2, 'the next save sends every change again');
    assert.ok(!(await notice.isVisible()));
    await h.close();
  });

  test('after start-up the host holds the parts; a save it cannot put together goes again whole', async () => {
    const h = await openPage({ store: doc([entry('a', '2026-01-05'), entry('b', '2026-02-05')]) });
    const { page } = h;
    await page.click('#tabs [data-tab="todo"]');
    for (const until = Date.now() + 5000; !h.holdsParts(); ) {
      assert.ok(Date.now() < until, 'no hold after start-up');
      await page.waitForTimeout(20);
    }
    h.forgetParts();
    await tick(page, 0);
    const [saved] = await h.waitForSaves(1);
    const sent = h.messages.filter((m) => m.op === 'save');
    assert.deepEqual(sent.map((m) => [m.base !== undefined, m.data !== null]), [[true, false], [false, true]]);
    assert.deepEqual(saved.entries.map((e) => e.id), ['a', 'b']);
    assert.equal(Object.keys(saved.settings.done).length, 1);
    await h.close();
  });

  // Host answers as the host sends them: a callback name and its arguments, through the bridge.
  const send = (page, message) => page.evaluate(deliver, typeof message === 'string' ? message : JSON.stringify(message));

  test('save callbacks: a failure shows the host text until a later success', async () => {
    const h = await openPage({ store: null });
    const { page } = h;
    const notice = page.locator('#storeNotice');
    await send(page, { callback: '__nativeSaved', args: [false, 'ディスクがいっぱいです'] });
    assert.ok(await notice.isVisible());
    assert.match(await notice.innerText(), /^記録をファイルに保存できませんでした（ディスクがいっぱいです）。.+確認してください。$/);
    await page.selectOption('#year', '2027'); // a render leaves the failure on show
    assert.ok(await notice.isVisible());

    await send(page, { callback: '__nativeSaved', args: [false] });
    assert.match(await notice.innerText(), /（不明なエラー）。/);
    await send(page, { callback: '__nativeSaved', args: [true] });
    assert.ok(!(await notice.isVisible()));
    assert.equal(await notice.getAttribute('data-err'), null);
    await h.close();
  });

  test('a save the host refuses as no store document goes again whole once, then says the file is unchanged', async () => {
    const h = await openPage({ store: doc([entry('a', '2026-01-05'), entry('b', '2026-02-05')]) });
    const { page } = h;
    const notice = page.locator('#storeNotice');
    await page.click('#tabs [data-tab="todo"]');
    for (const until = Date.now() + 5000; !h.holdsParts(); ) {
      assert.ok(Date.now() < until, 'no hold after start-up');
      await page.waitForTimeout(20);
    }
    // Parts put together wrongly on the host's side: the page sends every part, and that is written.
    h.refuseNextSave();
    await tick(page, 0);
    await h.waitForSaves(2);
    let sent = h.messages.filter((m) => m.op === 'save');
    assert.deepEqual(sent.map((m) => m.base !== undefined), [true, false]);
    assert.ok(!(await notice.isVisible()));

    // Refused again when whole: told, without the advice about folders, and no third try.
    h.refuseNextSave();
    h.refuseNextSave();
    await tick(page, 1);
    await h.waitForSaves(4);
    await page.waitForTimeout(100);
    await h.settled();
    sent = h.messages.filter((m) => m.op === 'save');
    assert.deepEqual(sent.map((m) => m.base !== undefined), [true, false, true, false]);
    assert.ok(await notice.isVisible());
    assert.equal(
      await notice.innerText(),
      '記録をファイルに保存できませんでした（保存する内容が記録の形になっていなかったため、書き込みませんでした）。' +
        'ファイルは前に保存した内容のままです。タマリノを開き直してから、もう一度入力してください。',
    );
    await h.close();
  });

  test('the bridge calls only its own callbacks, and only with a list of arguments', async () => {
    const h = await openPage({ store: null });
    const { page } = h;
    await page.evaluate(() => {
      window.calls = [];
      for (const name of ['alert', 'constructor', '__nativeSaved']) {
        const own = window[name];
        window[name] = (...args) => {
          window.calls.push([name, ...args]);
          if (name === '__nativeSaved') own(...args);
        };
      }
    });
    for (const message of [
      { callback: 'alert', args: ['x'] },
      { callback: 'eval', args: ['window.calls.push("ran")'] },
      { callback: 'constructor', args: [] },
      { callback: '__nativeSaved', args: 'true' },
      { callback: '__nativeSaved' },
      'window.__nativeSaved(true)',
      'null',
    ]) {
      await send(page, message);
    }
    assert.deepEqual(await page.evaluate(() => window.calls), []);
    await send(page, { callback: '__nativeSaved', args: [false, 'x'], extra: 1 });
    assert.deepEqual(await page.evaluate(() => window.calls), [['__nativeSaved', false, 'x']]);
    assert.ok(await page.locator('#storeNotice').isVisible());
    await h.close();
  });

  test('each export reports beside the control that started it, and only there', async () => {
    const h = await openPage({ store: doc([entry('a', '2026-01-05')]), now: '2026-05-10T09:00:00' });
    const { page } = h;
    const lines = () => page.evaluate(() => ['backupMsg', 'csvMsg'].map((id) => document.getElementById(id)?.textContent ?? null));
    await page.click('#tabs [data-tab="report"]');
    await page.click('#dlCsv');
    await h.settled();
    await page.click('#tabs [data-tab="setup"]');
    assert.deepEqual(await lines(), ['', '書き出しました。']);
    h.exportAnswer = false;
    await page.click('#exportBtn');
    await h.settled();
    assert.deepEqual(await lines(), ['書き出せませんでした。保存先を変えてもう一度お試しください。', '書き出しました。']);
    await h.close();
  });

  test('a success with no failure on show leaves another storage message alone', async () => {
    const h = await openPage({ store: doc({ broken: true }) });
    const notice = h.page.locator('#storeNotice');
    assert.ok(await notice.isVisible());
    const text = await notice.innerText();
    await h.page.evaluate('window.__nativeSaved && window.__nativeSaved(true)');
    assert.ok(await notice.isVisible());
    assert.equal(await notice.innerText(), text);
    await h.close();
  });

  test('a document of another shape starts the page with what can be read', async () => {
    const bad = doc([entry('a1', '2026-02-03'), null, 'x'], { custom: { income: 'ゲーム' }, q: [], city: '札幌市' });
    for (const store of [bad, { raw: '[1, 2, 3]' }, { raw: '"text"' }, { raw: '{"entries": {"a": 1}, "settings": 5}' }]) {
      const h = await openPage({ store, now: '2026-05-10T09:00:00' });
      assert.ok(await h.page.locator('#storeNotice').isVisible(), JSON.stringify(store).slice(0, 40));
      assert.match(await h.page.locator('#storeNotice').innerText(), /読み取れた記録だけ/);
      assert.ok(await h.page.locator('#year option').count() >= 2);
      await h.close();
    }
  });

  test('theme: light by default, dark values under a dark colour scheme', async () => {
    const props = (page) =>
      page.evaluate(() => {
        const cs = getComputedStyle(document.documentElement);
        return { bg: cs.getPropertyValue('--bg').trim(), shu: cs.getPropertyValue('--shu').trim(), scheme: cs.colorScheme, body: getComputedStyle(document.body).backgroundColor };
      });
    const light = await openPage({ colorScheme: 'light' });
    assert.deepEqual(await props(light.page), { bg: '#EEF0EC', shu: '#B8402A', scheme: 'light', body: 'rgb(238, 240, 236)' });
    await light.page.evaluate(() => (document.documentElement.dataset.theme = 'dark'));
    assert.equal((await props(light.page)).bg, '#11141B');
    await light.close();

    const dark = await openPage({ colorScheme: 'dark' });
    assert.deepEqual(await props(dark.page), { bg: '#11141B', shu: '#F0876F', scheme: 'dark', body: 'rgb(17, 20, 27)' });
    await dark.page.evaluate(() => (document.documentElement.dataset.theme = 'light'));
    assert.equal((await props(dark.page)).bg, '#EEF0EC');
    await dark.close();
  });

  test('the page loads nothing from outside itself', async () => {
    const h = await openPage({ store: null });
    const csp = await h.page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.equal(csp, "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:");
    await h.close();
  });
}
