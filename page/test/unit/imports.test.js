import { test } from 'node:test';
import assert from 'node:assert/strict';
import { importGraph, cycles } from '../../../scripts/import-cycles.mjs';

test('the cycle finder sees a loop and a self-import, and nothing in a chain', () => {
  const g = (o) => new Map(Object.entries(o));
  assert.deepEqual(cycles(g({ a: ['b'], b: ['c'], c: ['a'], d: ['a'] })), [['a', 'b', 'c']]);
  assert.deepEqual(cycles(g({ a: ['a'], b: [] })), [['a']]);
  assert.deepEqual(cycles(g({ a: ['b'], b: ['c'], c: [] })), []);
});

test('no module under page/ takes part in an import cycle', async () => {
  const graph = await importGraph();
  assert.ok(graph.has('page/main.js') && graph.has('page/foundation/state.js'));
  assert.deepEqual(cycles(graph), []);
});
