// Choosing a platform's sales report until its preview shows, against choosing a household export
// of the same number of rows (the import it builds on), in headless Chromium: a year of itch.io
// purchases (20,000 rows) and a year of Steam daily rows (30,000). bench/choose_steps.js does the
// timing in the page; the ratio is report / household, median of the runs. With --write FILE it
// writes the same timing with the same files as one page script for the WebKitGTK run
// (build/host/host_choose_bench FILE).
// Usage: node bench/platform_import.mjs [--write FILE]   (RUNS=n for more rounds)
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { benchStore } from './page_render.mjs';
import { exportRows, rng } from './mf_import.mjs';
import { timeChoose } from './choose_steps.js';

const RUNS = Number(process.env.RUNS || 7);

const shiftJis = (text) => {
  const out = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: text, maxBuffer: 1 << 26 });
  if (out.status !== 0) throw new Error('iconv: ' + out.stderr);
  return out.stdout.toString('base64');
};
const b64 = (text) => Buffer.from(text).toString('base64');
const pad2 = (n) => String(n).padStart(2, '0');

// A year of itch.io purchases: a few products, mostly dollars, some euros, a refund now and then.
export function itchRows(r, count) {
  const products = ['Star Garden', 'Moon Tiles', 'Garden Soundtrack', 'Pixel Pack "Deluxe", vol. 2'];
  const lines = ['id,object_name,amount,source,created_at,balance_name,tax_added,tip,marketplace_fee,source_fee,payout,amount_delivered,currency,source_id'];
  for (let i = 0; i < count; i++) {
    const t = Date.UTC(2026, 0, 1) + Math.floor((i / count) * 365 * 86400e3);
    const d = new Date(t);
    const at = `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())} UTC`;
    const sign = r() < 0.02 ? -1 : 1;
    const amount = (1 + Math.floor(r() * 20)) * sign;
    const fee = (amount * 0.1).toFixed(2);
    const src = (amount * 0.03 + 0.3 * sign).toFixed(2);
    const name = products[Math.floor(r() * products.length)];
    const cur = r() < 0.15 ? 'EUR' : 'USD';
    lines.push([100000 + i, `"${name.replaceAll('"', '""')}"`, amount.toFixed(2), 'stripe', at, 'default', (amount * 0.2).toFixed(2), '0.00', fee, src, (amount - fee - src).toFixed(2), amount.toFixed(2), cur, 'ch_' + i.toString(36)].join(','));
  }
  return lines.join('\n') + '\n';
}

// A year of Steam's daily rows: per day, products in countries and platforms, returns at times.
export function steamRows(r, count) {
  const head = 'Date,Bundle(ID#),Bundle Name,Product(ID#),Product Name,Type,Game,Platform,Country Code,Country,Region,Gross Units Sold,Chargeback/Returns,Net Units Sold,Base Price,Sale Price,Currency,Gross Steam Sales (USD),Chargeback/Returns (USD),VAT/Tax (USD),Net Steam Sales (USD),Tag';
  const lines = ['Sales Data for Date Range: 2026-01-01 to 2026-12-31', '', head];
  const countries = [['JP', 'Japan', 'Asia'], ['US', 'United States', 'North America'], ['DE', 'Germany', 'Europe'], ['FR', 'France', 'Europe'], ['GB', 'United Kingdom', 'Europe'], ['KR', 'Korea, Republic of', 'Asia'], ['BR', 'Brazil', 'South America'], ['CN', 'China', 'Asia']];
  const perDay = Math.ceil(count / 365);
  for (let i = 0; i < count; i++) {
    const d = new Date(Date.UTC(2026, 0, 1 + Math.floor(i / perDay)));
    const date = `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
    const [cc, country, region] = countries[i % countries.length];
    const product = (i >> 3) % 3;
    const platform = ['Windows', 'Mac', 'Linux'][(i >> 5) % 3];
    const units = 1 + Math.floor(r() * 5);
    const returns = r() < 0.05 ? 1 : 0;
    const gross = units * 9.99;
    const back = -returns * 9.99;
    const vat = -(gross * 0.1);
    lines.push([date, '', '', 824731 + product, `"Star Garden ${product}"`, 'Package', 'Star Garden', platform, cc, `"${country}"`, region, units, returns, units - returns, '$9.99', '$9.99', 'USD', gross.toFixed(2), back.toFixed(2), vat.toFixed(2), (gross + back + vat).toFixed(2), ''].join(','));
  }
  return lines.join('\n') + '\n';
}

function files() {
  return {
    itch: b64(itchRows(rng(11), 20000)),
    steam: b64(steamRows(rng(12), 30000)),
    home20: shiftJis(exportRows(rng(7), 20000)),
    home30: shiftJis(exportRows(rng(8), 30000)),
  };
}

// Medians and the median of the ratios taken in each run.
export function platformTable(name, rows) {
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ms = (key) => median(rows.map((r) => r[key])).toFixed(1).padStart(8) + ' ms';
  return `${name}: change event → preview, report ${ms('big')}, household export ${ms('small')}, report/household ${median(rows.map((r) => r.big / r.small)).toFixed(2)}`;
}

const RUN_BOTH = `
const click = (sel) => document.querySelector(sel).click();
click('#tabs [data-tab="ledger"]');
click('#mfImp > summary');
click('#pfImp > summary');
const itch = await timeChoose(['report', F.itch, F.home20, RUNS, 'import']);
const steam = await timeChoose(['report', F.steam, F.home30, RUNS, 'import']);
`;

async function main() {
  const out = join(ROOT, 'build/bench/page.html');
  await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
  const f = files();
  const store = benchStore([2026]);
  const h = await openPage({ store: { ...store, entries: store.entries.slice(0, 10) }, url: pathToFileURL(out).href });
  const { page } = h;
  await page.selectOption('#year', '2026');
  await page.click('#tabs [data-tab="ledger"]');
  await page.click('#mfImp > summary');
  await page.click('#pfImp > summary');
  const itch = await page.evaluate(timeChoose, ['report', f.itch, f.home20, RUNS, 'import']);
  const steam = await page.evaluate(timeChoose, ['report', f.steam, f.home30, RUNS, 'import']);
  await h.close();
  await closeBrowser();
  console.log(`a platform's report against the household export of the same rows, in Chromium, median of ${RUNS}`);
  console.log(platformTable('itch.io, 20,000 purchases', itch));
  console.log(platformTable('Steam, 30,000 daily rows', steam));
}

// One page script: the timing without its module keyword, the files, and the runs.
function write(path) {
  const steps = readFileSync(join(ROOT, 'bench/choose_steps.js'), 'utf8').replaceAll('export ', '');
  const table = platformTable.toString();
  const script = `${steps}
${table}
const F = ${JSON.stringify(files())};
${RUN_BOTH}
report('table', platformTable('itch.io, 20,000 purchases', itch) + '\\n' + platformTable('Steam, 30,000 daily rows', steam));
`;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, script);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (process.argv[2] === '--write') write(process.argv[3]);
  else await main();
}
