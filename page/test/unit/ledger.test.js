import { test } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { defaultSettings } from '../../foundation/store.js';
import { ledgerFilterOptions, passFilter, ledgerBizNames, sortRows } from '../../screens/ledger.js';

const e = (id, kind, source, extra = {}) => ({ id, kind, source, date: '2026-05-01', amount: 1000, ratio: 100, ...extra });
const pc = e('p', 'expense', 'パソコン・機材', { account: '消耗品費', amount: 200000, asset: { method: 'teigaku', life: 4 } });
const list = [
  e('a', 'income', 'アフィリエイト'),
  e('b', 'expense', 'ドメイン・サーバー'),
  pc,
  e('c', 'income', ''),
  e('d', 'expense', 'ソフト・素材', { account: '消耗品費' }),
  e('f', 'income', 'アフィリエイト'),
];

test('filter options: fixed three, sources in first appearance, booking accounts of the expenses', () => {
  S.settings = defaultSettings();
  assert.deepEqual(ledgerFilterOptions(list), [
    ['*', 'すべての記録'],
    ['k:income', '収入だけ'],
    ['k:expense', '経費だけ'],
    ['s:アフィリエイト', '収益元・支払先：アフィリエイト'],
    ['s:ドメイン・サーバー', '収益元・支払先：ドメイン・サーバー'],
    ['s:パソコン・機材', '収益元・支払先：パソコン・機材'],
    ['s:ソフト・素材', '収益元・支払先：ソフト・素材'],
    ['a:通信費', '勘定科目：通信費'],
    ['a:減価償却費', '勘定科目：減価償却費'],
    ['a:消耗品費', '勘定科目：消耗品費'],
  ]);
});

test('passFilter: kind, source and the booking account the row shows', () => {
  const ids = (v) => list.filter((x) => passFilter(x, v)).map((x) => x.id).join('');
  const cases = [['*', 'abpcdf'], [undefined, 'abpcdf'], ['k:income', 'acf'], ['k:expense', 'bpd'], ['s:アフィリエイト', 'af'],
    ['a:減価償却費', 'p'], ['a:消耗品費', 'd'], ['a:通信費', 'b'], ['x:what', 'abpcdf']];
  for (const [v, want] of cases) assert.equal(ids(v), want, String(v));
});

test('business names: the settings list in order, then those found on the entries, each once', () => {
  S.settings = { ...defaultSettings(), bizList: ['執筆', 'ゲーム'] };
  const l = [e('1', 'income', 's', { biz: '動画' }), e('2', 'income', 's'), e('3', 'income', 's', { biz: 'ゲーム' }), e('4', 'income', 's', { biz: '動画' })];
  assert.deepEqual(ledgerBizNames(l), ['執筆', 'ゲーム', '動画']);
  S.settings = defaultSettings();
  assert.deepEqual(ledgerBizNames([e('2', 'income', 's')]), []);
});

test('rows: newest first, a day keeps the stored order', () => {
  const rows = [e('1', 'income', 's', { date: '2026-01-02' }), e('2', 'income', 's', { date: '2026-03-01' }), e('3', 'income', 's', { date: '2026-01-02' }), e('4', 'income', 's', { date: '2026-03-01' })];
  assert.deepEqual(sortRows(rows).map((x) => x.id), ['2', '4', '1', '3']);
});
