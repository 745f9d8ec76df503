// Entry-form benchmark: with the page benchmark's document (15,000 entries, 3,000 in the selected
// year) and the ledger tab on show: the cost of typing one character into the amount field with a
// foreign currency (live line with conversion and the write-off rows) against one render(), and
// render() against assigning its final markup to the panels, each pair measured in the same run.
// The ledger search: one keystroke in a search field (which draws the ledger's page of rows at
// once) and the change event that ends the typing, in a search that keeps all 3,000 rows (the
// dearest case), each against one render().
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { benchStore } from './page_render.mjs';

const RUNS = Number(process.env.RUNS || 7);
const KEYS = 200;
const RENDERS = 5;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const out = join(ROOT, 'build/bench/page.html');
  await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
  const h = await openPage({ store: benchStore(), url: pathToFileURL(out).href });
  const { page } = h;
  page.setDefaultTimeout(300000);
  await page.selectOption('#year', '2026');
  // Set up inside the page: the 3,000-row table makes every outside action wait for its layout.
  await page.evaluate(() => {
    const set = (id, v) => {
      const el = document.getElementById(id);
      el.value = v;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    };
    document.querySelector('#tabs [data-tab="ledger"]').click();
    document.querySelector('[data-kind="expense"]').click();
    set('eCur', 'USD');
    set('eFx', '150.25');
    set('eAmt', '1000');
    document.getElementById('eAmt').focus();
  });
  const runs = await page.evaluate(
    ([RUNS, KEYS, RENDERS]) => {
      const { render, timeCalls, againstAssign } = window.__bench;
      const amt = document.getElementById('eAmt');
      // One keystroke: the value changes by a digit, the input event runs the form.
      let n = 0;
      const key = () => {
        amt.value = '1000' + (n++ % 10);
        amt.dispatchEvent(new Event('input', { bubbles: true }));
      };
      // The search: "0" and "1" as the least amount keep every row, and each differs from the last.
      const min = document.getElementById('searchMin');
      let m = 0;
      const type = (event) => () => {
        min.value = String(m++ % 2);
        min.dispatchEvent(new Event(event, { bubbles: true }));
      };
      const searchKey = type('input');
      const redraw = type('change');
      const rows = [];
      render();
      for (let r = 0; r < RUNS; r++) {
        rows.push({
          keyMs: timeCalls(key, KEYS),
          renderMs: timeCalls(render, RENDERS),
          searchKeyMs: timeCalls(searchKey, KEYS),
          redrawMs: timeCalls(redraw, RENDERS),
        });
      }
      const shown = document.getElementById('ledgerCount').textContent;
      min.value = '';
      min.dispatchEvent(new Event('change', { bubbles: true }));
      const line = document.getElementById('calcLine').textContent;
      const asset = !document.getElementById('assetRow').hidden;
      // Last, as assigning replaces the form's elements: render() against its final markup, with
      // the ledger tab on show (the table's layout is part of both).
      for (const r of rows) {
        const { ms, assignMs } = againstAssign(render, RENDERS);
        Object.assign(r, { renderMs2: ms, assignMs });
      }
      return { rows, line, asset, shown };
    },
    [RUNS, KEYS, RENDERS],
  );
  await h.close();
  await closeBrowser();
  if (!runs.asset || !runs.line.includes('円換算')) throw new Error('the typing did not reach the live line: ' + runs.line);
  if (!/^3000件/.test(runs.shown)) throw new Error('the search did not keep every row: ' + runs.shown);
  console.log(`entry form: one keystroke in the amount (USD, write-off rows) against one render(); live line "${runs.line}"`);
  console.log('run  key ms  render ms  key/render');
  runs.rows.forEach((r, i) =>
    console.log(`${String(i + 1).padStart(3)}  ${r.keyMs.toFixed(3).padStart(6)}  ${r.renderMs.toFixed(2).padStart(9)}  ${(100 * r.keyMs / r.renderMs).toFixed(2).padStart(9)}%`),
  );
  console.log(`median key/render ${(100 * median(runs.rows.map((r) => r.keyMs / r.renderMs))).toFixed(2)}% (limit 2%)`);
  console.log(`ledger search (${runs.shown}): one keystroke, and the redraw on its change event, against one render()`);
  console.log('run  key ms  redraw ms  key/render  redraw/render');
  runs.rows.forEach((r, i) =>
    console.log(
      `${String(i + 1).padStart(3)}  ${r.searchKeyMs.toFixed(3).padStart(6)}  ${r.redrawMs.toFixed(2).padStart(9)}  ${(100 * r.searchKeyMs / r.renderMs).toFixed(2).padStart(9)}%  ${(r.redrawMs / r.renderMs).toFixed(2).padStart(13)}`,
    ),
  );
  console.log(`median search key/render ${(100 * median(runs.rows.map((r) => r.searchKeyMs / r.renderMs))).toFixed(2)}%`);
  console.log(`median search redraw/render ${median(runs.rows.map((r) => r.redrawMs / r.renderMs)).toFixed(2)} (at most 1: the ledger alone)`);
  console.log('with the ledger on show: run  render ms  assign ms  render/assign');
  runs.rows.forEach((r, i) =>
    console.log(`${String(i + 1).padStart(3)}  ${r.renderMs2.toFixed(1).padStart(9)}  ${r.assignMs.toFixed(1).padStart(9)}  ${(r.renderMs2 / r.assignMs).toFixed(2).padStart(13)}`),
  );
  console.log(`median render/assign with the ledger on show ${median(runs.rows.map((r) => r.renderMs2 / r.assignMs)).toFixed(2)} (limit 1.5)`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
