import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanEntry } from '../../foundation/document.js';
import { mfEntry, mfAddedText, mfFilter, isCsv } from '../../exchange/mfimport.js';

const row = (extra = {}) => ({
  date: '2026-01-05', kind: 'expense', amount: 6480, ct: 'Adobe Creative Cloud', l: '事業・副業', m: '仕入',
  memo: '月額', bank: 'テスト銀行', mfId: 'mfA001', acct: '通信費', biz: true, ...extra,
});

test('a preview row becomes a yen entry that cleaning keeps whole', () => {
  const e = cleanEntry(mfEntry(row(), 'ゲーム', '2026-02-01T00:00:00.000Z'));
  assert.match(e.id, /^e[0-9a-z]+$/);
  const { id, ...rest } = e;
  assert.deepEqual(rest, {
    date: '2026-01-05', kind: 'expense', source: 'Adobe Creative Cloud', memo: '月額 ・ 事業・副業/仕入',
    currency: 'JPY', foreign: null, fx: null, amount: 6480, ratio: 100, withholding: 0,
    evidence: 'マネーフォワード ME（テスト銀行）', biz: 'ゲーム', account: '通信費',
    updatedAt: '2026-02-01T00:00:00.000Z', mfId: 'mfA001',
  });
  const income = cleanEntry(mfEntry(row({ kind: 'income', acct: '', ct: '', memo: '', l: '', m: '売上', bank: '', mfId: '' }), '', 't'));
  assert.equal(income.source, 'マネーフォワード ME');
  assert.equal(income.memo, '売上');
  assert.equal(income.evidence, 'マネーフォワード ME');
  assert.equal('account' in income || 'biz' in income || 'mfId' in income, false);
  const long = mfEntry(row({ ct: 'あ'.repeat(80), memo: 'い'.repeat(250), bank: 'う'.repeat(250) }), '', 't');
  assert.deepEqual([long.source.length, long.memo.length, long.evidence.length], [60, 200, 200]);
  // Ranges are checked by cleaning: an impossible date is refused.
  assert.equal(cleanEntry(mfEntry(row({ date: '2026-13-45' }), '', 't')), null);
});

test('the closing message names the years only when the page shows none of them', () => {
  const tail = '。経費の「仕事で使った割合」は100%で入っています。私用と共用のものは、記録の一覧の「編集」から直してください。';
  const r = (date) => ({ date });
  assert.equal(mfAddedText([r('2026-01-05'), r('2025-12-28')], 2026), '2 件を記録に追加しました' + tail);
  assert.equal(
    mfAddedText([r('2025-12-28'), r('2024-01-01'), r('2025-01-01')], 2026),
    '3 件を記録に追加しました（2025・2024年分。右上の「対象の年」で切り替えると見られます）' + tail,
  );
});

test('visible rows: the year and the side-business choice', () => {
  const rows = [row({ date: '2025-12-28' }), row({ biz: false }), row({ date: '2026-02-01' })];
  assert.equal(mfFilter(rows, '', false).length, 3);
  assert.deepEqual(mfFilter(rows, '2026', true), [rows[2]]);
  assert.deepEqual(mfFilter(rows, '2025', false), [rows[0]]);
});

test('CSV files by name or type', () => {
  const cases = [
    [{ name: 'a.CSV', type: '' }, true],
    [{ name: 'export', type: 'text/csv' }, true],
    [{ name: 'a.csv.txt', type: 'text/plain' }, false],
    [{ name: 'notes.txt', type: 'text/plain' }, false],
  ];
  for (const [f, ok] of cases) assert.equal(isCsv(f), ok, f.name);
});
