// Bundles the page's modules into one strict-mode function and inlines it, with every style sheet,
// into the single HTML document the host carries: build/page/index.html.
import { build } from 'esbuild';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const page = join(root, 'page');

// Theme first, then the shell, then every other folder's sheets in name order.
const FIRST_CSS = ['foundation/theme.css', 'shell/shell.css', 'foundation/components.css'];
const CSS_DIRS = ['screens', 'exchange'];

function styleSheets() {
  const files = FIRST_CSS.map((f) => join(page, f));
  for (const d of CSS_DIRS) {
    const dir = join(page, d);
    if (!existsSync(dir)) continue;
    for (const f of readdirSync(dir).filter((n) => n.endsWith('.css')).sort()) files.push(join(dir, f));
  }
  return files.map((f) => `/* ${relative(page, f)} */\n${readFileSync(f, 'utf8').trim()}\n`).join('\n');
}

// Inside an inline script `<!--` or `</script` would end or disturb it silently.
function checkInline(text, what, bad) {
  const m = bad.exec(text);
  if (m) throw new Error(`${what} contains ${JSON.stringify(m[0])} at ${m.index}; it cannot be inlined`);
}

// Text `fill` in place of `marker`, taken literally (no `$&` expansion).
function fill(html, marker, text) {
  const parts = html.split(marker);
  if (parts.length !== 2) throw new Error(`template must hold ${marker} exactly once`);
  return parts[0] + text + parts[1];
}

export async function buildPage({ entry = join(page, 'main.js'), out = join(root, 'build/page/index.html') } = {}) {
  const result = await build({
    absWorkingDir: root,
    entryPoints: [entry],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2022',
    charset: 'utf8',
    legalComments: 'none',
    write: false,
    logLevel: 'warning',
  });
  const code = result.outputFiles[0].text;
  checkInline(code, 'script bundle', /<!--|<\/script/i);
  const css = styleSheets();
  checkInline(css, 'style sheets', /<\/style/i);
  const script = `(function () {\n"use strict";\n${code}})();`;
  let html = readFileSync(join(page, 'shell/page.html'), 'utf8');
  html = fill(html, '/*@styles*/', css);
  html = fill(html, '/*@script*/', script);
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, html);
  return out;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = await buildPage();
  console.log(`page: ${relative(root, out)}`);
}
