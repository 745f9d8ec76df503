// Document-wide click and change routing, on a minimal stand-in for the DOM.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installScreens, installDispatch } from '../../shell/shell.js';

class Element {
  constructor(attrs = {}, parent = null, { disabled = false, inTabs = false } = {}) {
    Object.assign(this, { attrs, parent, disabled, inTabs, dataset: {} });
    for (const [k, v] of Object.entries(attrs)) this.dataset[k.slice(5)] = v;
  }
  // Supports the selectors the shell uses: "[data-x]" and "#tabs [data-x]".
  closest(sel) {
    const tabs = sel.startsWith('#tabs ');
    const attr = /\[([\w-]+)\]/.exec(sel)[1];
    for (let n = this; n; n = n.parent) if (attr in n.attrs && (!tabs || n.inTabs)) return n;
    return null;
  }
}

let listeners;
let calls;
beforeEach(() => {
  listeners = {};
  calls = [];
  globalThis.Element = Element;
  globalThis.window = { scrollTo: (x, y) => calls.push(['scroll', x, y]) };
  globalThis.document = {
    addEventListener: (type, fn) => (listeners[type] = fn),
    getElementById: () => ({ addEventListener() {} }),
    querySelectorAll: () => [],
  };
});
afterEach(() => {
  for (const k of ['Element', 'window', 'document']) delete globalThis[k];
});

const handler = (name) => (el) => calls.push([name, el.attrs]);
const event = (target) => ({ target, preventDefault: () => calls.push(['preventDefault']) });

test('clicks go to the first attribute in the fixed order, not to the nearest element', () => {
  installScreens([
    { name: 'a', click: { del: handler('del'), extra: handler('extra') } },
    { name: 'b', click: { edit: handler('edit'), mode: handler('mode') } },
  ]);
  installDispatch();
  const click = (target) => listeners.click(event(target));

  const row = new Element({ 'data-edit': 'e1' });
  click(new Element({ 'data-del': 'e1' }, row));
  assert.deepEqual(calls, [['edit', { 'data-edit': 'e1' }]]);

  calls = [];
  const disabled = new Element({ 'data-mode': 'blue' }, row, { disabled: true });
  click(disabled);
  click(new Element({ 'data-mode': 'white' }));
  assert.deepEqual(calls, [['edit', { 'data-edit': 'e1' }], ['mode', { 'data-mode': 'white' }]]);

  calls = [];
  click(new Element({ 'data-extra': '1' }, new Element({ 'data-del': 'x' })));
  assert.deepEqual(calls, [['del', { 'data-del': 'x' }]], 'unknown attributes come after the fixed ones');

  calls = [];
  click(new Element({}, new Element({ 'data-goto': 'plan' }, row)));
  assert.deepEqual(calls, [['preventDefault'], ['scroll', 0, 0]], 'a goto link wins over the row around it');

  calls = [];
  click(new Element({ 'data-tab': 'plan' }, new Element({ 'data-goto': 'report' }), { inTabs: true }));
  assert.deepEqual(calls, [], 'a tab button switches without scrolling');
});

test('changes have their own routes; a handler for an attribute is registered once', () => {
  installScreens([{ name: 'a', change: { srctype: handler('srctype'), todo: handler('todo') } }]);
  installDispatch();
  listeners.change(event(new Element({ 'data-srctype': 's' }, new Element({ 'data-todo': 't' }))));
  listeners.change(event(new Element({})));
  assert.deepEqual(calls, [['todo', { 'data-todo': 't' }]]);

  installScreens([{ name: 'a', click: { del: handler('a') } }, { name: 'b', click: { del: handler('b') } }]);
  assert.throws(() => installDispatch(), /two click handlers for data-del/);
});
