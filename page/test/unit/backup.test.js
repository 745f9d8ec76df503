// Backup files: what a chosen file must be to be restored, and what a restore keeps.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { defaultSettings, mergeSettings } from '../../foundation/store.js';
import { MAX_BACKUP_BYTES, backupEntries, backupName, backupText, readBackup, readBackupFile } from '../../exchange/backup.js';
import { readSubSal } from '../../screens/setup.js';
import { backupState, confirmText } from '../../screens/backup.js';

const entry = (id, extra = {}) => ({ id, date: '2026-03-01', kind: 'income', amount: 1000, ...extra });
const file = (doc) => JSON.stringify({ app: 'tamarino', version: 2, ...doc });
const deep = (n) => '['.repeat(n) + ']'.repeat(n);

test('refused files: not JSON, falsy, another app, no entry list, no entry that passes, too deep to write again', () => {
  const cases = [
    ['CSV', '日付,金額\n2026-01-01,1000'],
    ['invalid JSON', '{"app": "tamarino", "entries": [}'],
    ['null', 'null'],
    ['false', 'false'],
    ['a list', '[]'],
    ['another app', file({ app: 'other', entries: [] })],
    ['app in another case', file({ app: 'Tamarino', entries: [] })],
    ['entries missing', file({})],
    ['entries an object', file({ entries: { a: entry('a') } })],
    ['every entry bad', file({ entries: [{ id: 'x' }, null, 'e'] })],
    ['settings nested too deep', `{"app":"tamarino","entries":[],"settings":{"q":{"x":${deep(100000)}}}}`],
    ['a document nested too deep', deep(100000)],
  ];
  for (const [what, text] of cases) assert.equal(readBackup(text), null, what);
});

test('accepted files: entries counted on reading and cleaned in order on restoring, the date from exportedAt or savedAt', () => {
  const entries = [entry('a'), { id: 'b' }, entry('c', { date: '2026-13-01' }), entry('d', { memo: 5, junk: 1 })];
  const got = readBackup(file({ exportedAt: '2026-01-04T23:00:00.000Z', savedAt: '2025-12-31T00:00:00.000Z', entries }));
  assert.deepEqual([got.count, got.bad], [2, 2]);
  const restored = backupEntries(got);
  assert.deepEqual(restored.map((e) => e.id), ['a', 'd']);
  assert.equal(restored[1].memo, '');
  assert.equal(restored[1].junk, undefined);
  assert.equal(got.date, '2026-01-04');

  const dates = [
    [{ savedAt: '2026-02-03T10:00:00.000Z' }, '2026-02-03'],
    [{ exportedAt: { at: 1 }, savedAt: '2026-02-03T10:00:00.000Z' }, '2026-02-03'],
    [{ exportedAt: '<img src=x>' }, '<img src=x'],
    [{}, null],
  ];
  for (const [doc, date] of dates) assert.equal(readBackup(file({ entries: [], ...doc })).date, date, JSON.stringify(doc));

  const empty = readBackup(file({ entries: [] }));
  assert.deepEqual([backupEntries(empty), empty.count, empty.bad], [[], 0, 0]);
  assert.deepEqual(readBackup(file({ entries: [], settings: 'x' })).settings, {});
});

test('reading a file: strict UTF-8, a leading byte-order mark dropped, the size limit', async () => {
  const bytes = (...parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
  const cases = [
    ['a mark and a character', bytes([0xef, 0xbb, 0xbf], '{"a":"札幌"}'), '{"a":"札幌"}'],
    ['no mark', bytes('{"a":"札幌"}'), '{"a":"札幌"}'],
    ['empty', bytes(''), ''],
    ['a bad byte', bytes('{"a":"', [0xff], '"}'), null],
    ['a cut character', bytes('{"a":"', [0xe6, 0x9c], '"}'), null],
    ['a character cut at the end', bytes('{"a":"', [0xe6, 0x9c]), null],
    ['an overlong form', bytes('{"a":"札幌","b":"', [0xc0, 0x80], '"}'), null],
    ['Shift_JIS', bytes('{"a":"', [0x8e, 0x44], '"}'), null],
  ];
  for (const [what, b, text] of cases) assert.equal(await readBackupFile(new Blob([b])), text, what);
  const unreadable = { size: 4, arrayBuffer: () => Promise.reject(new Error('gone')) };
  assert.equal(await readBackupFile(unreadable), null, 'a file that cannot be read');
  let read = false;
  const big = { size: MAX_BACKUP_BYTES + 1, arrayBuffer: () => ((read = true), Promise.resolve(new ArrayBuffer(0))) };
  assert.equal(await readBackupFile(big), null, 'larger than the limit');
  assert.equal(read, false, 'a file over the limit is not read');
  const limit = { size: MAX_BACKUP_BYTES, arrayBuffer: () => Promise.resolve(new TextEncoder().encode('{}').buffer) };
  assert.equal(await readBackupFile(limit), '{}', 'the limit itself is read');
});

test('backup text: the document with exportedAt, one space of indentation, the name with the given date', () => {
  const text = backupText([entry('a')], { city: '札幌市' }, new Date(Date.UTC(2026, 0, 4, 23)));
  assert.ok(text.startsWith('{\n "app": "tamarino",\n "version": 2,\n "exportedAt": "2026-01-04T23:00:00.000Z",\n "entries": [\n  {\n   "id": "a"'));
  assert.deepEqual(Object.keys(JSON.parse(text)), ['app', 'version', 'exportedAt', 'entries', 'settings']);
  assert.equal(backupName('2026-01-05'), 'tamarino_backup_2026-01-05.json');
});

beforeEach(() => {
  S.entries = [];
  S.settings = defaultSettings();
});

test('restore merge over cleaned settings: what is replaced and what is kept', () => {
  S.settings = {
    ...defaultSettings(),
    q: { yearEnd: false, multiSal: true, otherFiling: true, furusato: false, itch: true },
    done: { '2026:record': true },
    city: '札幌市',
    years: { 2026: { mode: 'blue' } },
    srcType: { 自作: 'b2b' },
    plan: { salary: 5000000, softCost: 12000, proj: { 2027: 1 }, eval: { books: true } },
    custom: { income: ['自作'], expense: ['撮影'], accounts: ['研修費'], acctMap: { 撮影: '研修費' } },
    bizList: ['ゲーム'],
    lastBackup: '2026-01-01',
    unreadable: { 'settings.q': 5 },
  };
  const { settings } = readBackup(
    file({
      entries: [],
      settings: { q: { furusato: true, invoice: true }, plan: { softCost: 0, proj: { 2026: 5 } }, custom: { income: ['新'] }, extra: 1 },
    }),
  );
  mergeSettings(settings);
  const s = S.settings;
  const year = String(new Date().getFullYear());
  assert.deepEqual(s.q, { yearEnd: false, multiSal: true, otherFiling: true, furusato: true, itch: true });
  assert.deepEqual([s.done, s.srcType], [{}, {}]);
  assert.deepEqual(s.years, { [year]: { invoice: true } }, 'the legacy invoice answer moves to this year');
  assert.deepEqual(s.plan, { salary: 5000000, softCost: 0, proj: { 2026: 5 }, eval: {} });
  assert.deepEqual(s.custom, { income: ['新'], expense: [], accounts: [], acctMap: {} });
  assert.deepEqual(s.bizList, []);
  assert.deepEqual([s.city, s.lastBackup], ['札幌市', '2026-01-01'], 'kept when the file has none');
  assert.equal(s.extra, undefined);
  assert.deepEqual(s.unreadable, { 'settings.q': 5 }, 'what the records set aside stays');

  mergeSettings(readBackup(file({ entries: [], settings: { city: '那覇市', lastBackup: '2026-02-02', bizList: ['a', 1] } })).settings);
  assert.deepEqual([S.settings.city, S.settings.lastBackup, S.settings.bizList], ['那覇市', '2026-02-02', ['a']]);
});

test('situation salary: whole yen halves up, never below 0, empty is not entered', () => {
  const cases = [
    ['150000.6', false, 150001],
    ['150000.5', false, 150001],
    [' 1000 ', false, 1000],
    ['-5', false, 0],
    ['-0.4', false, 0],
    ['1e400', false, 0],
    ['abc', false, 0],
    ['', false, null],
    ['  ', false, null],
    ['', true, 0],
  ];
  for (const [text, bad, want] of cases) assert.equal(readSubSal(text, bad), want, JSON.stringify(text));
  assert.ok(Object.is(readSubSal('-0.4'), 0));
});

test('status line and confirmation text', () => {
  assert.equal(backupState(0), 'まだ記録がありません。');
  assert.match(backupState(3), /^記録 3 件。保存のたびに「ドキュメント」の「タマリノデータ」フォルダの records\.json に書き込み、その日の控えを backups フォルダに60日分残しています。$/);
  // Where the host says the data folder is, that folder is named.
  globalThis.window = { __TMR_DATA_FOLDER: 'D:\\データ\\タマリノデータ' };
  try {
    assert.match(backupState(3), /^記録 3 件。保存のたびに「D:\\データ\\タマリノデータ」フォルダの records\.json/);
  } finally {
    delete globalThis.window;
  }
  const p = { count: 1, bad: 2, date: '<b>"x"' };
  assert.equal(
    confirmText(p, 7),
    'このバックアップには、読み込める記録が <b>1件</b> あります（&lt;b&gt;&quot;x&quot; 書き出し）。形の正しくない記録 2件 は読み込みません。いまの記録 7件 を置き換えます。 ' +
      '<button type="button" class="btn small" id="doImport">置き換える</button> <button type="button" class="btn ghost small" id="noImport">やめる</button>',
  );
  assert.equal(confirmText({ count: 0, bad: 0, date: null }, 0).split(' <button')[0], 'このバックアップには、読み込める記録が <b>0件</b> あります。いまの記録 0件 を置き換えます。');
});
