import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildPage } from '../../build.mjs';

const dir = mkdtempSync(join(tmpdir(), 'tmr-build-'));
test.after(() => rmSync(dir, { recursive: true, force: true }));

async function buildFrom(source) {
  const entry = join(dir, `entry${Math.random().toString(36).slice(2)}.js`);
  writeFileSync(entry, source);
  const out = await buildPage({ entry, out: join(dir, 'index.html') });
  return readFileSync(out, 'utf8');
}

test('the bundle runs as one strict function, inlined literally', async () => {
  const html = await buildFrom('window.x = "a $& b $\' c";\n');
  const script = html.slice(html.indexOf('<script>') + 8, html.indexOf('</script>'));
  assert.match(script, /^\s*\(function \(\) \{\n"use strict";\n/);
  assert.match(script, /\}\)\(\);\s*$/);
  assert.ok(script.includes('"a $& b $\' c"'));
  assert.match(html, /<meta charset="utf-8">/);
  assert.ok(html.indexOf('Content-Security-Policy') < html.indexOf('<script>'));
  assert.ok(html.includes('--bg: #EEF0EC'), 'the theme is inlined');
});

test('a bundle that would break its inline script is refused', async () => {
  await assert.rejects(buildFrom('window.x = "<!-- note";\n'), /cannot be inlined/);
});
