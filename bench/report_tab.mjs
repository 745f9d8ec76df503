// The report tab of an approved blue year: where its cost with a heavy store comes from. Four
// stores, the tab timed as in bench/actions.mjs (a render with another tab on show, then the click
// until the frame after it), median of RUNS: light (30 entries in the year) and heavy (3,000), and
// each with the other's depreciating assets, so that the entries and the length of the
// depreciation table (one row per asset the year writes off, a page of them on show) are seen apart.
//
//   node bench/report_tab.mjs          (RUNS=15 by default)
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { benchStore } from './page_render.mjs';
import { blue, YEARS, STEPS, median } from './actions.mjs';

const RUNS = Number(process.env.RUNS || 15);
const isAsset = (e) => !!e.asset;
// The store's entries as plain expenses where they were assets, and the donor's assets beside them.
function withAssetsOf(store, donor) {
  const plain = store.entries.map(({ asset, ...e }) => e);
  const assets = donor.entries.filter(isAsset).map((e) => ({ ...e, id: 'a-' + e.id }));
  return { ...store, entries: [...plain, ...assets] };
}

async function measure(store, url) {
  const h = await openPage({ store, url });
  await h.page.selectOption('#year', '2026');
  await h.page.addScriptTag({ content: STEPS });
  const out = await h.page.evaluate(async (runs) => {
    const ms = [];
    for (let r = 0; r < runs; r++) ms.push(await window.timeTab('report'));
    const shown = document.querySelectorAll('#depBox tbody tr').length;
    const all = document.getElementById('depPager').hidden ? shown : document.querySelector('#depPager .pager-at').textContent.match(/全([\d,]+)/)[1];
    return { ms, rows: `${shown} of ${all}` };
  }, RUNS);
  await h.close();
  return { ms: median(out.ms), rows: out.rows };
}

const out = join(ROOT, 'build/bench/page.html');
await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
const url = pathToFileURL(out).href;
const light = blue(benchStore(YEARS, 30));
const heavy = blue(benchStore(YEARS, 3000));
const cases = [
  ['light', light],
  ['heavy', heavy],
  ["heavy, light's assets", withAssetsOf(heavy, light)],
  ["light, heavy's assets", withAssetsOf(light, heavy)],
];
const res = [];
for (const [name, store] of cases) res.push([name, await measure(store, url)]);
await closeBrowser();
const base = res[0][1].ms;
console.log(`report tab in Chromium, median of ${RUNS}, approved blue 2026`);
console.log('store                      entries in 2026   depreciation rows shown      ms   against light');
for (const [name, r] of res) {
  const n = cases.find((c) => c[0] === name)[1].entries.filter((e) => e.date.startsWith('2026')).length;
  console.log(`${name.padEnd(26)} ${String(n).padStart(15)} ${String(r.rows).padStart(25)} ${r.ms.toFixed(1).padStart(7)} ${(r.ms / base).toFixed(2).padStart(15)}`);
}
