// Plan-screen benchmark: one step of the projection slider (store, save timer, render of every
// screen with the 61-point chart) against assigning the same final markup to the seven panels, and
// the chart part of the step (figures plus SVG text) against the whole step. Same document as the
// page benchmark (15,000 entries, 3,000 in the selected year).
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { benchStore } from './page_render.mjs';

const RUNS = Number(process.env.RUNS || 7);
const REPEAT = 10;
const STEP_LIMIT = 1.5; // step / assign
const CHART_LIMIT = 0.15; // chart / step

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x, d = 2) => x.toFixed(d);

async function main() {
  const out = join(ROOT, 'build/bench/plan.html');
  await buildPage({ entry: join(ROOT, 'bench/plan_entry.js'), out });
  const store = benchStore();
  store.settings.plan = { salary: 5000000, softCost: 12000, proj: {}, eval: { books: true, cont: true, self: true } };
  const h = await openPage({ store, url: pathToFileURL(out).href });
  await h.page.selectOption('#year', '2026');
  await h.page.click('#tabs [data-tab="plan"]');
  const runs = await h.page.evaluate(([RUNS, REPEAT]) => {
    const { chartPart, againstAssign } = window.__planBench;
    const slider = document.getElementById('projR');
    let v = 500000;
    // One slider step as the browser delivers it: a new value, then its input event.
    const step = () => {
      v = v >= 2500000 ? 500000 : v + 10000;
      slider.value = String(v);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    };
    const rows = [];
    step(); // warm-up
    for (let i = 0; i < RUNS; i++) {
      const { ms: stepMs, assignMs } = againstAssign(step, REPEAT);
      step(); // the screens own their elements again
      let chartMs = 0;
      for (let k = 0; k < REPEAT; k++) chartMs += chartPart().ms;
      rows.push({ stepMs, assignMs, chartMs: chartMs / REPEAT });
    }
    return rows;
  }, [RUNS, REPEAT]);
  await h.close();
  await closeBrowser();

  console.log(`plan slider: ${store.entries.length} entries, 3000 in 2026`);
  console.log('run  step ms  assign ms  step/assign  chart ms  chart/step');
  runs.forEach((r, i) =>
    console.log(
      `${String(i + 1).padStart(3)}  ${f(r.stepMs).padStart(7)}  ${f(r.assignMs).padStart(9)}  ${f(r.stepMs / r.assignMs).padStart(11)}` +
        `  ${f(r.chartMs, 3).padStart(8)}  ${f(r.chartMs / r.stepMs, 3).padStart(10)}`,
    ),
  );
  const stepRatio = median(runs.map((r) => r.stepMs / r.assignMs));
  const chartShare = median(runs.map((r) => r.chartMs / r.stepMs));
  console.log(
    `median step/assign ${f(stepRatio)} (at most ${STEP_LIMIT}), chart/step ${f(chartShare, 3)} (at most ${CHART_LIMIT})`,
  );
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
