// Choosing a file in the page, in headless Chromium (bench/choose_steps.js does the timing):
// - a 3,000-row Shift_JIS household export until its preview shows, against a 30-row one;
// - a backup of 30,000 entries (ten years of 3,000) until its confirmation box shows, against one
//   of 30 entries; then its confirmation against one render() plus one lsSave().
// With --write FILE it writes the same timing with the same files as one page script for the
// WebKitGTK run instead (build/host/host_choose_bench FILE).
// Usage: node bench/choose_file.mjs [--write FILE]   (RUNS=n for more rounds)
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { backupText } from '../page/exchange/backup.js';
import { benchStore } from './page_render.mjs';
import { exportRows, rng } from './mf_import.mjs';
import { timeChoose, chooseTable } from './choose_steps.js';

const YEARS = Array.from({ length: 10 }, (_, i) => 2017 + i);
const RUNS = Number(process.env.RUNS || 7);

const shiftJis = (text) => {
  const out = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: text, maxBuffer: 1 << 26 });
  if (out.status !== 0) throw new Error('iconv: ' + out.stderr);
  return out.stdout.toString('base64');
};

function files() {
  const store = benchStore(YEARS);
  return {
    exportBig: shiftJis(exportRows(rng(7), 3000)),
    exportSmall: shiftJis(exportRows(rng(7), 30)),
    backupBig: backupText(store.entries, store.settings),
    backupSmall: backupText(store.entries.slice(0, 30), store.settings),
    entries: store.entries.length,
    store,
  };
}

async function main() {
  const out = join(ROOT, 'build/bench/page.html');
  await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
  const f = files();
  const h = await openPage({ store: { ...f.store, entries: f.store.entries.slice(0, 10) }, url: pathToFileURL(out).href });
  const { page } = h;
  await page.selectOption('#year', '2026');
  await page.click('#tabs [data-tab="ledger"]');
  await page.click('#mfImp > summary');
  const imports = await page.evaluate(timeChoose, ['import', f.exportBig, f.exportSmall, RUNS]);
  await page.click('#tabs [data-tab="setup"]');
  const backups = await page.evaluate(timeChoose, ['backup', f.backupBig, f.backupSmall, RUNS]);
  await h.close();
  await closeBrowser();
  if (!backups.every((r) => r.restored.startsWith(`記録 ${f.entries} 件`))) throw new Error('the restore lost entries');
  console.log(`choosing a file in Chromium, median of ${RUNS}`);
  console.log(chooseTable('import of 3,000 Shift_JIS rows (30 small)', imports));
  console.log(chooseTable(`backup of ${f.entries} entries (30 small)`, backups));
}

// One page script: the two functions without their module keyword, the files, and the runs.
function write(path) {
  const { store, ...f } = files();
  const steps = readFileSync(join(ROOT, 'bench/choose_steps.js'), 'utf8').replaceAll('export ', '');
  const data = JSON.stringify(f);
  const script = `${steps}
const F = ${data};
const click = (sel) => document.querySelector(sel).click();
click('#tabs [data-tab="ledger"]');
click('#mfImp > summary');
const imports = await timeChoose(['import', F.exportBig, F.exportSmall, RUNS]);
click('#tabs [data-tab="setup"]');
const backups = await timeChoose(['backup', F.backupBig, F.backupSmall, RUNS]);
report('table', chooseTable('import of 3,000 Shift_JIS rows (30 small)', imports) + '\\n' + chooseTable('backup of ' + F.entries + ' entries (30 small)', backups));
`;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, script);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (process.argv[2] === '--write') write(process.argv[3]);
  else await main();
}
