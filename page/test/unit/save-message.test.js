import { test } from 'node:test';
import assert from 'node:assert/strict';
import { saveMessage, cacheEntryTexts, partsLost } from '../../foundation/save-message.js';
import { storeHost } from '../../testing/store-host.js';

// What the host must write: the document stringified with one space of indentation.
const plain = (doc) => JSON.stringify(doc, null, 1);

// Sends `doc` as the storage client does, to a host that lives as long as the page's module.
const documentOf = storeHost();
function save(doc, op = 'save') {
  const message = saveMessage(doc, op);
  const msg = JSON.parse(message.text);
  const data = documentOf(msg);
  message.sent();
  return { msg, data, size: message.text.length };
}

const head = { app: 'tamarino', version: 2, savedAt: '2026-12-15T18:00:00.000Z' };
const entry = (id, more = {}) => ({ id, date: '2026-01-02', kind: 'expense', memo: 'メモ', amount: 1200, ...more });

test('the message is byte for byte the one stringified twice, for odd documents', () => {
  const odd = {
    memo: 'quote " backslash \\ slash / tab \t newline \n cr \r nul \u0000 esc \u001b del \u007f',
    party: '株式会社「タマリノ」😀 \u2028\u2029 </script><!--',
    lone: 'a\ud800b\udc00c',
    // Members JSON leaves out or writes as null.
    none: undefined,
    fn: () => 1,
    nan: NaN,
    inf: -Infinity,
    zero: -0,
    big: 1e21,
    small: 5e-7,
    nested: { asset: { method: 'teigaku', life: 4 }, empty: {}, list: [], holes: [undefined, null, [1, [2, {}]]] },
    files: [{ path: '証憑/2026/a.pdf', name: 'a "b".pdf', size: 0, sha256: 'ab'.repeat(32) }],
  };
  const cases = [
    ['no entry', { ...head, entries: [], settings: { city: '' } }],
    ['one plain entry', { ...head, entries: [entry('a')], settings: {} }],
    ['odd values in entries and settings', {
      ...head,
      entries: [entry('a', odd), {}, entry('b'), entry('c', { nested: { deeper: { deepest: ['x'] } } })],
      settings: { ...odd, unreadable: { entries: ['note', 5, null] }, plan: { salary: undefined, softCost: NaN } },
    }],
    ['settings left out', { ...head, entries: [entry('a')], settings: undefined }],
    ['no settings member, entries last', { ...head, entries: [entry('a'), entry('b')] }],
    ['values that are not objects in the list', { ...head, entries: [entry('a'), null, undefined, 7, 'x', () => 1, [1]], settings: {} }],
    ['texts and members that look like the entry list', {
      before: { entries: [entry('x')], note: '\n "entries": [' },
      ...head,
      entries: [entry('a')],
      settings: { note: '\n "entries": [', entries: [] },
    }],
  ];
  for (const [what, doc] of cases) {
    const expected = plain(doc);
    assert.equal(save(doc).data, expected, what);
    // Again from the cached texts and the parts the host holds.
    assert.equal(save(doc).data, expected, what + ', cached');
  }
});

test('a list changed the way the page changes it saves exactly the new list', () => {
  const settings = { city: '札幌市', years: { 2026: { mode: 'blue' } } };
  // Long enough for the texts to be cached in many runs; changes land at every part of them.
  let entries = Array.from({ length: 1500 }, (_, i) => entry('e' + i, { amount: i, memo: `"${i}"\\` }));
  const check = (what) => {
    const doc = { ...head, entries, settings };
    assert.equal(save(doc).data, plain(doc), what);
  };
  check('first save');
  check('the same list again');
  const first = entries[10];
  for (const i of [0, 10, 127, 128, 129, 700, -1]) {
    entries = entries.with(i, { ...entries.at(i), memo: '直した' + i, updatedAt: '2026-12-15T18:01:00.000Z' });
    check(`entry ${i} edited`);
  }
  for (const i of [0, 126, 127, 128, 500, 501, 502, -1]) {
    const id = entries.at(i).id;
    entries = entries.filter((e) => e.id !== id);
    check(`entry ${i} deleted`);
  }
  entries = [...entries, entry('e20', { memo: '戻した' })];
  check('an entry with a deleted id added again');
  entries = [...entries, first];
  check('the entry as it was before its edit, added back');
  entries = entries.concat(Array.from({ length: 300 }, (_, i) => entry('m' + i)));
  check('an import');
  entries = entries.toSpliced(600, 0, entries[5], null, entry('x'));
  check('an entry twice, a value that is not an object and a new entry inside the list');
  entries = entries.slice(0, 400);
  check('the list cut short');
  entries = [...entries].reverse();
  check('the same entries in another order');
  entries = [first, undefined];
  check('a list ending in a value that is not an object');
  entries = [first];
  check('that value taken off');
  entries = [];
  check('every entry deleted');
  settings.city = '那覇市';
  entries = [first];
  check('settings changed between saves');
});

test('an entry saved once cannot change any more, so its cached text cannot go stale', () => {
  const e = entry('a', { asset: { method: 'teigaku', life: 4 }, files: [{ path: '証憑/2026/a.pdf', name: 'a.pdf' }] });
  // Frozen on its own before, its members not.
  const shallow = Object.freeze(entry('b', { asset: { method: 'teigaku', life: 4 } }));
  const doc = { ...head, entries: [e, shallow], settings: {} };
  const before = save(doc).data;
  for (const change of [
    () => (e.memo = 'x'),
    () => delete e.amount,
    () => (e.extra = 1),
    () => (e.asset.life = 5),
    () => e.files.push({}),
    () => (e.files[0].name = 'b.pdf'),
    () => (shallow.asset.life = 5),
  ]) {
    assert.throws(change, TypeError);
  }
  assert.equal(save(doc).data, before);
  assert.equal(save(doc).data, plain(doc));
  // The settings are not cached: they are read afresh at each save.
  doc.settings.city = '札幌市';
  assert.equal(save(doc).data, plain(doc));
});

test('texts cached ahead, in later tasks, give the same message', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const entries = Array.from({ length: 7 }, (_, i) => entry('p' + i));
  cacheEntryTexts(entries, 3);
  assert.ok(!entries.some(Object.isFrozen), 'nothing in the task that asks');
  t.mock.timers.runAll();
  assert.ok(entries.every(Object.isFrozen));
  const doc = { ...head, entries, settings: {} };
  assert.equal(save(doc).data, plain(doc));
});

test('a change to one entry among thousands carries only its run; a lost base makes the next save whole', () => {
  const settings = { city: '札幌市' };
  let entries = Array.from({ length: 3000 }, (_, i) => entry('s' + i, { amount: i }));
  const doc = () => ({ ...head, entries, settings });
  const whole = save(doc(), 'hold');
  assert.equal(whole.msg.op, 'hold');
  assert.equal(whole.msg.base, undefined);
  assert.ok(whole.msg.parts.every((p) => typeof p === 'string'));
  entries = entries.with(1500, { ...entries[1500], memo: '直した' });
  const edit = save(doc());
  assert.equal(edit.data, plain(doc()));
  assert.equal(edit.msg.base, whole.msg.id);
  assert.equal(edit.msg.parts.filter((p) => typeof p === 'string').length, 2, 'the head and the edited run');
  assert.ok(edit.size < whole.size / 10, `${edit.size} against ${whole.size}`);
  // A message the post box refused is not built on.
  entries = [...entries, entry('new')];
  const dropped = saveMessage(doc());
  const added = save(doc());
  assert.equal(added.msg.base, edit.msg.id);
  assert.equal(added.data, plain(doc()));
  assert.ok(dropped);
  // The host lost what `added` named: the next save goes whole, once for any number of lost ones.
  assert.equal(partsLost(added.msg.id), true);
  const again = save(doc());
  assert.equal(again.msg.base, undefined);
  assert.equal(again.data, plain(doc()));
  assert.equal(partsLost(added.msg.id), false, 'a whole save already went after it');
  assert.equal(partsLost(again.msg.id), false);
});
