import { test } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { cleanEntry } from '../../foundation/document.js';
import { evidenceCsv, evidenceRows, CSV_NAME } from '../../exchange/year-csv.js';

const SHA = 'ab'.repeat(32);
const file = (patch) => ({ path: '証憑/2026/20261031_110000_x_a.pdf', name: 'a.pdf', size: 3, sha256: SHA, ...patch });
const entry = (files) => ({ id: 'e1', date: '2026-10-31', kind: 'expense', amount: 110000, files });

test('cleanEntry keeps well-formed evidence files and drops every other item', () => {
  const bad = [
    null, 'x', [file()],
    file({ path: '証憑' }), file({ path: '証憑/' }), file({ path: 'records.json' }),
    file({ path: '証憑/../records.json' }), file({ path: '証憑/./a.pdf' }), file({ path: '証憑//a.pdf' }),
    file({ path: '/証憑/a.pdf' }), file({ path: '証憑\\2026\\a.pdf' }), file({ path: 'data/証憑/a.pdf' }),
    file({ path: 5 }), file({ name: 7 }), file({ name: undefined }),
    file({ size: -1 }), file({ size: 1.5 }), file({ size: '3' }), file({ size: NaN }),
    file({ sha256: SHA.slice(1) }), file({ sha256: 'g'.repeat(64) }), file({ sha256: undefined }),
  ];
  const good = [file(), file({ path: '証憑/a.pdf', name: '<img src=x>', size: 0, sha256: SHA.toUpperCase() })];
  const got = cleanEntry(entry([...bad.slice(0, 6), good[0], ...bad.slice(6), good[1]]));
  assert.deepEqual(got.files, good);
  assert.equal(cleanEntry(entry([{ ...file(), extra: 1 }])).files[0].extra, undefined);
  assert.equal(cleanEntry(entry([file({ name: 'n'.repeat(300) })])).files[0].name.length, 255);
  for (const files of [undefined, 'x', {}, { 0: file() }, [], [null]]) {
    assert.equal(cleanEntry(entry(files)).files, undefined, JSON.stringify(files));
  }
});

test('evidence index: one row per file of the year, by date, ready for the tax office', () => {
  const f1 = file({ path: '証憑/2026/b.pdf', sha256: 'b'.repeat(64) });
  const f2 = file({ path: '証憑/2026/c.pdf', sha256: 'c'.repeat(64) });
  S.year = 2026;
  S.entries = [
    { ...entry([f1, f2]), source: '=HYPERLINK("x")', memo: 'ドメイン, 1年' },
    { id: 'e2', date: '2026-01-05', kind: 'income', amount: 5000, source: 'note', memo: '', files: [file()] },
    { id: 'e3', date: '2026-02-01', kind: 'expense', amount: 100, source: 'x', memo: '' },
    { id: 'e4', date: '2025-12-31', kind: 'expense', amount: 100, source: 'x', memo: '', files: [file()] },
  ];
  assert.deepEqual(evidenceRows(S.entries.slice(0, 3)), [
    ['2026-01-05', 5000, 'note', '収入', '', file().path, SHA],
    ['2026-10-31', 110000, '=HYPERLINK("x")', '経費', 'ドメイン, 1年', f1.path, f1.sha256],
    ['2026-10-31', 110000, '=HYPERLINK("x")', '経費', 'ドメイン, 1年', f2.path, f2.sha256],
  ]);
  const lines = evidenceCsv().split('\r\n');
  assert.equal(lines[0], '\uFEFF日付,金額,取引先,区分,内容,ファイル,SHA-256');
  assert.equal(lines.length, 4, 'the year 2025 file and the entry without files are left out');
  assert.equal(lines[2], `2026-10-31,110000,"'=HYPERLINK(""x"")",経費,"ドメイン, 1年",${f1.path},${'b'.repeat(64)}`);
  assert.equal(CSV_NAME.evidence(2026), 'shoukou_2026.csv');
  S.entries = [];
});
