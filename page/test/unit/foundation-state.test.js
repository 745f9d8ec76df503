import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { S, post, lsLoad, lsSave, saveSettings, saveEntry, deleteEntry, setShell, prepareSaves } from '../../foundation/state.js';
import { defaultSettings } from '../../foundation/store.js';
import { render } from '../../shell/shell.js';
import { storeHost } from '../../testing/store-host.js';

setShell({ render });

let sent;
// One host for every test, as the page's own save state lasts as long as the module.
const documentOf = storeHost();
beforeEach(() => {
  sent = [];
  S.entries = [];
  S.settings = defaultSettings();
  globalThis.document = { getElementById: () => null };
  // The bridge passes a text on as it is; the host reads it as JSON and puts saves together.
  const receive = (m) => {
    const msg = typeof m === 'string' ? JSON.parse(m) : m;
    if (msg.op === 'save' || msg.op === 'hold') msg.data = documentOf(msg);
    sent.push(msg);
  };
  globalThis.window = { webkit: { messageHandlers: { store: { postMessage: receive } } } };
});
afterEach(() => {
  delete globalThis.window;
  delete globalThis.document;
});

const savedDocs = () => sent.filter((m) => m.op === 'save').map((m) => JSON.parse(m.data));

test('post reports whether the post box took the message', () => {
  assert.equal(post({ op: 'reveal' }), true);
  assert.deepEqual(sent, [{ op: 'reveal' }]);
  window.webkit.messageHandlers.store.postMessage = () => {
    throw new Error('gone');
  };
  assert.equal(post({ op: 'reveal' }), false);
  delete window.webkit;
  assert.equal(post({ op: 'reveal' }), false);
});

test('lsSave sends the document with one space of indentation', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: Date.UTC(2026, 4, 6, 7, 8, 9, 10) });
  S.entries = [{ id: 'a', amount: 1 }];
  S.settings.city = '札幌市';
  S.settings.plan.salary = undefined;
  S.settings.plan.softCost = NaN;
  assert.equal(lsSave(), true);
  const { op, data } = sent[0];
  assert.equal(op, 'save');
  assert.ok(data.startsWith('{\n "app": "tamarino",\n "version": 2,\n "savedAt": "2026-05-06T07:08:09.010Z",\n "entries": [\n  {\n   "id": "a"'));
  const doc = JSON.parse(data);
  assert.deepEqual(Object.keys(doc), ['app', 'version', 'savedAt', 'entries', 'settings']);
  assert.equal(doc.settings.city, '札幌市');
  assert.deepEqual(doc.settings.plan, { softCost: null, proj: {}, eval: {} });
});

test('settings saves wait until 300 ms after the last change', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  for (let i = 0; i < 5; i++) {
    S.settings.city = `市${i}`;
    saveSettings();
    t.mock.timers.tick(299);
  }
  assert.equal(sent.length, 0);
  t.mock.timers.tick(1);
  assert.equal(sent.length, 1);
  assert.equal(savedDocs()[0].settings.city, '市4');
  t.mock.timers.tick(1000);
  assert.equal(sent.length, 1);
});

test('saveEntry and deleteEntry fail with a code and leave the entries as they were when nothing can be posted', async () => {
  delete globalThis.window;
  const entries = [{ id: 'a', amount: 1 }, { id: 'b' }, { id: 'a', amount: 3 }];
  S.entries = entries;
  await assert.rejects(saveEntry({ id: 'a', amount: 2 }), { code: '保存先に書き込めません' });
  await assert.rejects(saveEntry({ id: 'c' }), { code: '保存先に書き込めません' });
  await assert.rejects(deleteEntry('b'), { code: '保存先に書き込めません' });
  assert.equal(S.entries, entries);
  assert.deepEqual(S.entries, [{ id: 'a', amount: 1 }, { id: 'b' }, { id: 'a', amount: 3 }]);
});

test('saveEntry replaces the first entry with its id or appends; deleteEntry removes every one; both save and render', async () => {
  const els = {};
  document.getElementById = (id) => (els[id] ??= { id, hidden: false, value: '', innerHTML: '' });
  S.year = 2026;
  S.entries = [{ id: 'a', date: '2026-01-05', amount: 1 }, { id: 'b', date: '2026-02-01' }, { id: 'a', amount: 3 }];
  await saveEntry({ id: 'a', date: '2026-01-05', amount: 2 });
  await saveEntry({ id: 'c', date: '2019-03-01', amount: 4 });
  assert.deepEqual(S.entries.map((e) => [e.id, e.amount]), [['a', 2], ['b', undefined], ['a', 3], ['c', 4]]);
  assert.deepEqual(savedDocs().map((d) => d.entries.length), [3, 4]);
  assert.match(els.year.innerHTML, /<option value="2019">2019年分<\/option>/, 'the render after the save saw the new year');

  await deleteEntry('a');
  assert.deepEqual(S.entries.map((e) => e.id), ['b', 'c']);
  assert.deepEqual(savedDocs().at(-1).entries.map((e) => e.id), ['b', 'c']);
});

test('lsLoad takes the injected document; without settings they stay the defaults', () => {
  window.__STORE__ = { entries: [{ id: 'a' }] };
  lsLoad();
  assert.deepEqual(S.entries, [{ id: 'a' }]);
  assert.deepEqual(S.settings, { ...defaultSettings() });

  S.entries = [];
  for (const none of [null, undefined, 0, '']) {
    window.__STORE__ = none;
    lsLoad();
    assert.deepEqual(S.entries, []);
  }
  window.__STORE__ = { entries: null, settings: { city: '那覇市' } };
  lsLoad();
  assert.deepEqual(S.entries, []);
  assert.equal(S.settings.city, '那覇市');
});

test('parts of another shape survive the next save', () => {
  window.__STORE__ = {
    entries: [{ id: 'a', date: '2026-01-01' }, 'note to self'],
    settings: { city: '札幌市', custom: { income: 'ゲーム', expense: ['本'] }, years: { 2026: 7 } },
  };
  lsLoad();
  assert.deepEqual(S.entries, [{ id: 'a', date: '2026-01-01' }]);
  assert.deepEqual(S.settings.custom.expense, ['本']);
  lsSave();
  const saved = savedDocs()[0];
  assert.equal(saved.settings.city, '札幌市');
  assert.deepEqual(saved.settings.unreadable, {
    entries: ['note to self'],
    'settings.custom.income': 'ゲーム',
    'settings.years.2026': 7,
  });

  // Loaded again later with a new problem: both are kept.
  window.__STORE__ = { entries: 5, settings: saved.settings };
  lsLoad();
  assert.deepEqual(S.settings.unreadable, { ...saved.settings.unreadable, 'entries (2)': 5 });
});

test('setYc completes the year with its first change, then saves after the pause and renders', async (t) => {
  const { setYc } = await import('../../foundation/store.js');
  const els = {};
  document.getElementById = (id) => (els[id] ??= { id, hidden: false, value: '', innerHTML: '' });
  t.mock.timers.enable({ apis: ['setTimeout'] });
  S.year = 2027;
  S.settings.years = { 2027: { applied: true, note: 'kept' } };
  setYc({ mode: 'blue' });
  assert.deepEqual(S.settings.years['2027'], {
    mode: 'blue', blue: 65, kaigyo: '', kaigyoDone: false, applied: true, invoice: false, invoiceFrom: '', note: 'kept',
  });
  assert.match(els.year.innerHTML, /<option value="2027" selected>2027年分<\/option>/);
  assert.equal(sent.length, 0);
  t.mock.timers.tick(300);
  assert.equal(savedDocs()[0].settings.years['2027'].mode, 'blue');
});

test('after start-up the host gets the parts a few entries a message; the first save then sends the head alone', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout', 'Date'], now: Date.UTC(2026, 4, 6, 7, 8, 9, 10) });
  S.entries = Array.from({ length: 10 }, (_, i) => ({ id: 'h' + i, date: '2026-01-02', amount: i }));
  prepareSaves(4);
  assert.equal(sent.length, 0, 'nothing in the task that asks');
  t.mock.timers.runAll();
  const holds = sent.filter((m) => m.op === 'hold');
  assert.equal(holds.length, 3);
  for (const [i, m] of holds.entries()) assert.equal(m.base === undefined, i === 0, 'each hold names the parts before');
  assert.equal(lsSave(), true);
  const save = sent.at(-1);
  assert.equal(save.parts.filter((p) => typeof p === 'string').length, 1, 'only the head, with the time of the save');
  assert.deepEqual(JSON.parse(save.data).entries, S.entries);
});

test('the holds stop once a save has gone', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  S.entries = Array.from({ length: 10 }, (_, i) => ({ id: 'g' + i, date: '2026-01-02', amount: i }));
  prepareSaves(4);
  lsSave();
  t.mock.timers.runAll();
  assert.deepEqual(sent.map((m) => m.op), ['save']);
});
