// One browser for every screen suite: each .js file beside this one exports a function that
// declares its tests (node:test), and runs here inside a describe block named after the file.
import { before, after, describe } from 'node:test';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser, closeBrowser } from '../../testing/harness.js';

const here = dirname(fileURLToPath(import.meta.url));
const self = fileURLToPath(import.meta.url);
const suites = readdirSync(here)
  .filter((f) => f.endsWith('.js') && join(here, f) !== self)
  .sort();

before(launchBrowser);
after(closeBrowser);

for (const f of suites) {
  const mod = await import(pathToFileURL(join(here, f)).href);
  if (typeof mod.default !== 'function') throw new Error(`${f}: a suite exports a default function`);
  describe(f.replace(/\.js$/, ''), () => mod.default());
}
