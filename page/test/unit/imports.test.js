import { test } from 'node:test';
import assert from 'node:assert/strict';
import { importGraph, cycles, upward } from '../../../scripts/import-cycles.mjs';

test('the cycle finder sees a loop and a self-import, and nothing in a chain', () => {
  const g = (o) => new Map(Object.entries(o));
  assert.deepEqual(cycles(g({ a: ['b'], b: ['c'], c: ['a'], d: ['a'] })), [['a', 'b', 'c']]);
  assert.deepEqual(cycles(g({ a: ['a'], b: [] })), [['a']]);
  assert.deepEqual(cycles(g({ a: ['b'], b: ['c'], c: [] })), []);
});

test('the layer check sees an import up a layer, and allows its own layer, lower ones and the top', () => {
  const g = new Map([
    ['page/foundation/a.js', ['page/model/b.js', 'page/foundation/c.js']],
    ['page/screens/d.js', ['page/exchange/e.js', 'page/shell/f.js', 'page/test/unit/g.js']],
    ['page/main.js', ['page/shell/f.js']],
    ['page/test/unit/g.js', ['page/main.js']],
  ]);
  assert.deepEqual(upward(g), [
    ['page/foundation/a.js', 'page/model/b.js'],
    ['page/screens/d.js', 'page/shell/f.js'],
    ['page/screens/d.js', 'page/test/unit/g.js'],
  ]);
});

test('no module under page/ takes part in an import cycle or imports up a layer', async () => {
  const graph = await importGraph();
  assert.ok(graph.has('page/main.js') && graph.has('page/foundation/state.js'));
  assert.deepEqual(cycles(graph), []);
  assert.deepEqual(upward(graph), []);
});
