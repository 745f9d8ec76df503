import { test } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { defaultSettings } from '../../foundation/store.js';
import { readForm, formProblem, liveText, mergeEdit } from '../../screens/entry-form.js';

const base = { kind: 'income', date: '2026-10-12', source: 'アフィリエイト', memo: ' m ', currency: 'JPY', amount: '', fx: '', ratio: '100', withholding: '0', evidence: '', biz: '', account: '通信費', assetShown: false, method: '', life: '4' };
const read = (f) => readForm({ ...base, ...f });

test('readForm converts the typed amount once, on the product, halves up', () => {
  const cases = [
    [{ currency: 'USD', amount: '42', fx: '149.1' }, { amount: 6262, foreign: 42, fx: 149.1 }],
    [{ currency: 'KRW', amount: '50000', fx: '11.22' }, { amount: 5610, foreign: 50000, fx: 11.22 }],
    [{ currency: 'JPY', amount: '1000.5' }, { amount: 1001, foreign: null, fx: null }],
    [{ currency: 'JPY', amount: '0.4' }, { amount: 0, foreign: null, fx: null }],
    [{ currency: 'EUR', amount: '10', fx: '' }, { amount: 0, foreign: 10, fx: 0 }],
    [{ currency: 'XXX', amount: '12' }, { amount: 12, foreign: null, fx: null, currency: 'JPY' }],
  ];
  for (const [f, want] of cases) {
    const e = read(f);
    for (const [k, v] of Object.entries(want)) assert.equal(e[k], v, `${JSON.stringify(f)} ${k}`);
  }
});

test('readForm: fields in the stored order, kind-bound fields, the asset only where it applies', () => {
  S.settings = defaultSettings();
  const inc = read({ amount: '500', withholding: '51.5', ratio: '30', biz: 'ゲーム' });
  assert.deepEqual(Object.keys(inc), ['date', 'kind', 'source', 'memo', 'currency', 'foreign', 'fx', 'amount', 'ratio', 'withholding', 'evidence', 'biz']);
  assert.equal(inc.ratio, 100);
  assert.equal(inc.withholding, 52);
  assert.equal(inc.memo, 'm');

  const exp = { kind: 'expense', withholding: '99', assetShown: true, method: 'teigaku' };
  const pc = read({ ...exp, amount: '150000', ratio: '150', life: '' });
  assert.deepEqual(Object.keys(pc).slice(-2), ['account', 'asset']);
  assert.deepEqual([pc.ratio, pc.withholding, pc.asset], [100, 0, { method: 'teigaku', life: 4 }]);
  assert.deepEqual(read({ ...exp, amount: '150000', life: '70' }).asset, { method: 'teigaku', life: 50 });
  assert.equal(read({ ...exp, amount: '99999' }).asset, undefined);
  assert.equal(read({ ...exp, amount: '150000', assetShown: false }).asset, undefined);
  assert.equal(read({ ...exp, amount: '100', ratio: '' }).ratio, 0);
});

test('readForm: the reduced rate for either kind, the unregistered seller for expenses, stored only when ticked', () => {
  const exp = read({ kind: 'expense', amount: '1080', reduced: true, unregistered: true });
  assert.deepEqual([exp.taxRate, exp.sellerRegistered], [8, false]);
  const inc = read({ amount: '1080', reduced: true, unregistered: true });
  assert.deepEqual([inc.taxRate, 'sellerRegistered' in inc], [8, false]);
  const plain = read({ kind: 'expense', amount: '1080' });
  assert.deepEqual(['taxRate' in plain, 'sellerRegistered' in plain], [false, false]);
  // An edit that unticks them leaves them out: the form owns both.
  assert.deepEqual(mergeEdit({ taxRate: 8, sellerRegistered: false, mfId: 'm' }, plain, 'e1', 'u').taxRate, undefined);
});

test('the checks come in order and name the rate field', () => {
  assert.deepEqual(formProblem(read({ date: '', amount: '0' })), ['日付を入れてください。', null]);
  assert.deepEqual(formProblem(read({ currency: 'USD', amount: '5', fx: '0' })), ['外貨の場合は、その日のTTMを入れてください。', 'eFx']);
  assert.deepEqual(formProblem(read({ amount: '0.4' })), ['金額を入れてください。', null]);
  assert.deepEqual(formProblem(read({ currency: 'KRW', amount: '4', fx: '11.22' })), ['金額を入れてください。', null]);
  assert.equal(formProblem(read({ amount: '1' })), null);
});

test('the live line: conversion, business share and the write-off of the year', () => {
  S.settings = defaultSettings();
  assert.equal(liveText(read({ currency: 'USD', amount: '42', fx: '149.1' }), null, 2026), '円換算 6,262円');
  assert.equal(liveText(read({ currency: 'USD', amount: '42' }), null, 2026), 'TTMを入れると円に換算します');
  assert.equal(liveText(read({ kind: 'expense', amount: '3000', ratio: '50' }), null, 2026), '経費にするのは 1,500円');
  const pc = read({ kind: 'expense', date: '2026-04-15', amount: '300000', ratio: '50', assetShown: true, method: 'teigaku' });
  assert.equal(liveText(pc, pc, 2026), '経費にするのは 28,125円 ／ この年に経費にするのは 28,125円（残りは翌年以降）');
  const small = read({ kind: 'expense', amount: '150000', assetShown: true, method: 'shougaku' });
  assert.equal(liveText(small, small, 2026), 'この年に全額を経費にします（年300万円まで）');
});

test('an edit keeps the stored fields the form does not own and drops the form-owned ones it leaves out', () => {
  const file = { path: '証憑/2026/a.pdf', name: 'a.pdf', size: 1, sha256: 'ab'.repeat(32) };
  const stored = { id: 'x', date: '2026-01-01', kind: 'expense', source: 's', biz: '旧事業', account: '通信費', asset: { method: 'ikkatsu', life: 4 }, amount: 150000, files: [file], mfId: 'mf-1', pf: 'itch', pfKey: 'r0123456789abcdi', note: 'later field', updatedAt: 'old' };
  const e = read({ kind: 'expense', amount: '5000', files: [] });
  const m = mergeEdit(stored, e, 'x', 'now');
  assert.equal(m.mfId, 'mf-1');
  assert.deepEqual([m.pf, m.pfKey], ['itch', 'r0123456789abcdi'], 'a sales report row stays recognised after an edit');
  assert.equal(m.note, 'later field');
  assert.equal('biz' in m, false);
  assert.equal('asset' in m, false);
  assert.equal('files' in m, false, 'every file taken off the form leaves the entry');
  assert.deepEqual(mergeEdit(stored, read({ kind: 'expense', amount: '5000', files: [file] }), 'x', 'now').files, [file]);
  assert.deepEqual(Object.keys(m).slice(-6), ['mfId', 'pf', 'pfKey', 'note', 'id', 'updatedAt']);
  assert.equal(m.amount, 5000);
});
