// Report benchmark on the page benchmark's document (3,000 entries in 2026 among 15,000), with 2026
// an approved blue year so that every part of the report is drawn. Ratios in one run:
//   render() with the report tab in view / assigning the same final markup to the panels (≤ 1.5);
//   the records CSV of the year / JSON.stringify of the same entries (≤ 2). Both start from the
//   year's entries, as the report screen has them at hand from its render.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { benchStore } from './page_render.mjs';
import { S } from '../page/foundation/state.js';
import { yearEntries } from '../page/model/totals.js';
import { isAsset } from '../page/model/depreciation.js';
import { csv } from '../page/exchange/year-csv.js';

const YEAR = 2026;
const RUNS = Number(process.env.RUNS || 7);
const REPEAT = 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x) => x.toFixed(2);

function store() {
  const doc = benchStore();
  doc.settings.years[YEAR] = { mode: 'blue', applied: true, blue: 65 };
  return doc;
}

async function renderRatio(doc) {
  const out = join(ROOT, 'build/bench/report.html');
  await buildPage({ entry: join(ROOT, 'bench/report_entry.js'), out });
  const h = await openPage({ store: doc, url: pathToFileURL(out).href });
  try {
    await h.page.selectOption('#year', String(YEAR));
    await h.page.click('#tabs [data-tab="report"]');
    return await h.page.evaluate(([RUNS, REPEAT]) => {
      const { render } = window.__reportBench;
      const panels = [...document.querySelectorAll('.tab-panel')];
      const time = (fn) => {
        const t0 = performance.now();
        for (let k = 0; k < REPEAT; k++) {
          fn();
          void document.body.offsetHeight;
        }
        return (performance.now() - t0) / REPEAT;
      };
      const rows = [];
      render();
      for (let i = 0; i < RUNS; i++) {
        const renderMs = time(render);
        const html = panels.map((p) => p.innerHTML);
        const assignMs = time(() => panels.forEach((p, k) => (p.innerHTML = html[k])));
        render(); // the screens own their elements again
        rows.push({ renderMs, assignMs });
      }
      return rows;
    }, [RUNS, REPEAT]);
  } finally {
    await h.close();
  }
}

// Alternating batches; each figure is the median of its batches.
function csvRatio(doc) {
  S.entries = doc.entries;
  S.settings = doc.settings;
  S.year = YEAR;
  const list = yearEntries(YEAR);
  const rows = [];
  let sink = 0;
  for (let i = 0; i < 5; i++) sink += csv(list).length + JSON.stringify(list).length;
  for (let i = 0; i < RUNS * 3; i++) {
    let t0 = performance.now();
    for (let k = 0; k < REPEAT; k++) sink += csv(list).length;
    const csvMs = (performance.now() - t0) / REPEAT;
    t0 = performance.now();
    for (let k = 0; k < REPEAT; k++) sink += JSON.stringify(list).length;
    const jsonMs = (performance.now() - t0) / REPEAT;
    rows.push({ csvMs, jsonMs });
  }
  return { rows, list, sink };
}

const doc = store();
const { rows: csvRows, list } = csvRatio(doc);
const assets = doc.entries.filter(isAsset).length;
console.log(`report: ${doc.entries.length} entries, ${list.length} in ${YEAR}, ${assets} assets; ${YEAR} approved blue`);
const renders = await renderRatio(doc);
await closeBrowser();
console.log('run  render ms  assign ms  render/assign');
renders.forEach((r, i) => console.log(`${String(i + 1).padStart(3)}  ${f(r.renderMs).padStart(9)}  ${f(r.assignMs).padStart(9)}  ${f(r.renderMs / r.assignMs).padStart(13)}`));
const csvMs = median(csvRows.map((r) => r.csvMs));
const jsonMs = median(csvRows.map((r) => r.jsonMs));
console.log(`records CSV ${f(csvMs)} ms, JSON.stringify of the year's entries ${f(jsonMs)} ms`);
console.log(
  `median render/assign ${f(median(renders.map((r) => r.renderMs / r.assignMs)))} (goal ≤ 1.5), ` +
    `csv/stringify ${f(median(csvRows.map((r) => r.csvMs / r.jsonMs)))} (goal ≤ 2)`,
);
