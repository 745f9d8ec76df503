// The page as shipped, plus a handle on the chart part of the plan screen for the slider benchmark.
import '../page/main.js';
import { S } from '../page/foundation/state.js';
import { viewEntries } from '../page/shell/demo.js';
import { totals } from '../page/model/totals.js';
import { carryAssets } from '../page/model/depreciation.js';
import { planInputs, projOf } from '../page/tax/planner.js';
import { chartData, chartSvg, legendHtml, tableHtml } from '../page/screens/plan-chart.js';
import { againstAssign } from './page_timing.js';

// The chart's own work in one slider step: its figures and the text of drawing, legend and table.
function chartPart() {
  const t = totals(viewEntries(), carryAssets(S.year));
  const { sal, cost } = planInputs();
  const P = projOf(t);
  const t0 = performance.now();
  const d = chartData(sal, P, cost, S.year);
  const n = chartSvg(d).length + legendHtml(cost).length + tableHtml(d).length;
  return { ms: performance.now() - t0, n };
}

window.__planBench = { chartPart, againstAssign };
