import { test } from 'node:test';
import assert from 'node:assert/strict';
import { S, isDemo } from '../../foundation/state.js';
import { viewEntries } from '../../shell/demo.js';

test('sample mode shows the sample entries of the selected year until the first entry exists', () => {
  S.entries = [];
  S.year = 2026;
  assert.ok(isDemo());
  assert.deepEqual(viewEntries().map((e) => e.id), ['d1', 'd2', 'd3', 'd4']);
  S.year = 2027;
  assert.deepEqual(viewEntries(), []);

  S.entries = [{ id: 'a', date: '2027-02-01' }, { id: 'b', date: '2026-02-01' }];
  assert.ok(!isDemo());
  assert.deepEqual(viewEntries().map((e) => e.id), ['a']);
  S.year = 2025;
  assert.deepEqual(viewEntries(), []);
});
