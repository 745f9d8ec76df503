import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { S, saveEntry, deleteEntry, setShell } from '../../foundation/state.js';
import { defaultSettings } from '../../foundation/store.js';
import { entryById, onlyEntryWithId, notedChange } from '../../foundation/entry-change.js';

setShell({ render: () => {} });

let refuse = false;
beforeEach(() => {
  S.settings = defaultSettings();
  refuse = false;
  const postMessage = () => {
    if (refuse) throw new Error('gone');
  };
  globalThis.window = { webkit: { messageHandlers: { store: { postMessage } } } };
});
afterEach(() => delete globalThis.window);

// What saveEntry and deleteEntry did when they read the whole list.
const REFERENCE = {
  save: (l, e) => {
    const i = l.findIndex((x) => x.id === e.id);
    return i >= 0 ? l.with(i, e) : [...l, e];
  },
  del: (l, id) => l.filter((x) => x.id !== id),
};

const e = (id, amount) => ({ id, amount });
// Ids that are several entries', that come back after a delete, that are no text, and a list
// replaced without a noted change (a restore) or a change that could not be posted.
const STEPS = [
  ['save', e('a', 1)],
  ['save', e('b', 1)],
  ['save', e('a', 2)],
  ['restore', [e('a', 1), e('b', 1), e('a', 3), e(7, 1), e('c', 1)]],
  ['save', e('a', 4)],
  ['del', 'b'],
  ['save', e('b', 5)],
  ['save', e(7, 2)],
  ['del', 7],
  ['del', 'a'],
  ['save', e('a', 6)],
  ['refused', e('a', 7)],
  ['refused del', 'c'],
  ['save', e('a', 8)],
  ['del', 'missing'],
  ['del', 'c'],
  ['save', e('d', 1)],
  ['del', 'd'],
  ['save', e('d', 2)],
];

test('saveEntry and deleteEntry through the entries by id give what reading the whole list gave, step by step', async () => {
  S.entries = [];
  let expected = [];
  for (const [op, arg] of STEPS) {
    const before = S.entries;
    if (op === 'restore') {
      S.entries = expected = arg;
    } else if (op.startsWith('refused')) {
      refuse = true;
      await assert.rejects(op === 'refused' ? saveEntry(arg) : deleteEntry(arg));
      refuse = false;
      assert.equal(S.entries, before, op);
    } else {
      await (op === 'save' ? saveEntry(arg) : deleteEntry(arg));
      expected = REFERENCE[op](expected, arg);
    }
    assert.deepEqual(S.entries, expected, `${op} ${JSON.stringify(arg)}`);
    for (const id of ['a', 'b', 'c', 'd', 7, 'missing', undefined]) {
      const found = S.entries.find((x) => x.id === id);
      assert.equal(entryById(S.entries, id), found, `${op} ${JSON.stringify(arg)}: ${id}`);
      const several = S.entries.filter((x) => x.id === id).length > 1;
      assert.equal(onlyEntryWithId(S.entries, id), typeof id === 'string' && !several ? found : undefined, `${op}: only ${id}`);
    }
  }
});

test('a save or a delete of one entry notes its change for what follows the list', async () => {
  const [a, b, c] = [e('a', 1), e('b', 1), e('c', 1)];
  S.entries = [a, b, c];
  let before = S.entries;
  const b2 = e('b', 2);
  await saveEntry(b2);
  assert.deepEqual(notedChange(before, S.entries), { prev: before, at: 1, end: 2, removed: [b], added: [b2], next: S.entries });
  before = S.entries;
  await deleteEntry('a');
  assert.deepEqual(notedChange(before, S.entries), { prev: before, at: 0, end: 1, removed: [a], added: [], next: S.entries });
  assert.equal(notedChange([], S.entries), null);
});
