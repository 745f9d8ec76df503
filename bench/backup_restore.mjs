// Restore benchmark in Chromium: a backup of 30,000 entries (ten years of 3,000) chosen in the
// backup panel of the bench page. bench/restore_steps.js times, in the page, the file's change
// event up to the confirmation box on show against JSON.parse of the same text, each step of the
// reading alone, and the click on "置き換える" against one render() plus one lsSave() of the
// restored document (the bridge's transport to the test host left out of both, as in the render
// benchmark). With --write FILE it writes the same backup for the WebKitGTK run
// (bench/restore_bench.cpp) instead.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { DECODE_STEP, READ_PIECE, backupText } from '../page/exchange/backup.js';
import { benchStore } from './page_render.mjs';
import { timeRestore, restoreTable } from './restore_steps.js';

const YEARS = Array.from({ length: 10 }, (_, i) => 2017 + i);
const RUNS = Number(process.env.RUNS || 7);

async function main() {
  const out = join(ROOT, 'build/bench/page.html');
  await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
  const store = benchStore(YEARS);
  const text = backupText(store.entries, store.settings);
  const h = await openPage({ store: { ...store, entries: store.entries.slice(0, 10) }, url: pathToFileURL(out).href });
  await h.page.selectOption('#year', '2026');
  await h.page.click('#tabs [data-tab="setup"]');
  const rows = await h.page.evaluate(timeRestore, [text, RUNS, READ_PIECE, DECODE_STEP]);
  await h.close();
  await closeBrowser();

  if (!rows.every((r) => r.restored.startsWith(`記録 ${store.entries.length} 件`))) throw new Error('the restore lost entries');
  console.log(`restore in Chromium: ${store.entries.length} entries, backup ${(text.length / 1e6).toFixed(1)} M characters, median of ${RUNS}`);
  console.log(restoreTable(rows));
}

function write(path) {
  const store = benchStore(YEARS);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, backupText(store.entries, store.settings));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (process.argv[2] === '--write') write(process.argv[3]);
  else await main();
}
