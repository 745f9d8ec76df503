// Times the year totals over 3,000 entries of a year plus 500 carried assets, against baselines
// measured in the same run; then loads the same entries into the built page (headless Chromium)
// and reports the share of totals in one render().
// Usage: node bench/model_totals.mjs [rounds]   (MODEL_BENCH_NODE_ONLY=1 skips the page part)
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';
import { S } from '../page/foundation/state.js';
import { carryAssets, deductibleIn } from '../page/model/depreciation.js';
import { totals, yearEntries } from '../page/model/totals.js';

const YEAR = 2026;
const ROUNDS = Number(process.argv[2]) || 300;

let seed = 12345;
const rnd = (n) => {
  seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
  return (seed >>> 0) % n;
};
const pad = (n) => String(n).padStart(2, '0');
const date = (y) => `${y}-${pad(1 + rnd(12))}-${pad(1 + rnd(28))}`;
const INCOME = ['ゲーム・アプリ販売（itch.ioなど）', '広告収入（AdSenseなど）', 'アフィリエイト', '制作・コンサルの報酬'];
const EXPENSE = ['ドメイン・サーバー', 'AIツール利用料', 'ソフト・素材', '書籍・資料', '交通費', '外注費'];

function makeEntries() {
  const out = [];
  for (let i = 0; i < 3000; i++) {
    const r = rnd(100);
    if (r < 45) {
      out.push({ id: `i${i}`, date: date(YEAR), kind: 'income', source: INCOME[rnd(INCOME.length)], amount: 1000 + rnd(200000), ratio: 100, withholding: rnd(3) ? 0 : rnd(20000) });
    } else if (r < 95) {
      out.push({ id: `x${i}`, date: date(YEAR), kind: 'expense', source: EXPENSE[rnd(EXPENSE.length)], amount: 100 + rnd(90000), ratio: 50 + rnd(51), withholding: 0 });
    } else {
      const method = rnd(3) ? 'teigaku' : 'ikkatsu';
      out.push({ id: `a${i}`, date: date(YEAR), kind: 'expense', source: 'パソコン・機材', amount: 100000 + rnd(900000), ratio: 50 + rnd(51), withholding: 0, asset: { method, life: 2 + rnd(15) } });
    }
  }
  // Carried assets: bought in the five years before, lives long enough to reach the year.
  for (let i = 0; i < 500; i++) {
    const y = YEAR - 1 - rnd(5);
    out.push({ id: `c${i}`, date: date(y), kind: 'expense', source: 'パソコン・機材', amount: 100000 + rnd(3000000), ratio: 50 + rnd(51), withholding: 0, asset: { method: 'teigaku', life: 7 + rnd(44) } });
  }
  return out;
}

// The candidates take turns batch by batch and each figure is the median of its batches, so a
// busy shared machine or a late compiler tier disturbs them alike.
function timeAll(cases) {
  const batches = 15;
  const size = Math.max(1, Math.floor(ROUNDS / batches));
  const per = cases.map(() => []);
  let sink = 0;
  for (const [, fn] of cases) for (let i = 0; i < 50; i++) sink += fn() ? 1 : 0; // warm up
  for (let b = 0; b < batches; b++) {
    cases.forEach(([, fn], k) => {
      const t0 = performance.now();
      for (let i = 0; i < size; i++) sink += fn() ? 1 : 0;
      per[k].push((performance.now() - t0) / size);
    });
  }
  return cases.map(([label], k) => {
    const xs = per[k].sort((a, b) => a - b);
    return { label, ms: xs[Math.floor(xs.length / 2)], sink };
  });
}

S.entries = makeEntries();
S.settings = {};
S.year = YEAR;
const list = yearEntries(YEAR);
const carry = carryAssets(YEAR);
const assetsOfYear = list.filter((e) => e.asset).length;

const rows = timeAll([
  ['baseline: one pass summing amounts', () => list.reduce((s, e) => s + e.amount, 0) + carry.reduce((s, e) => s + e.amount, 0)],
  ['baseline: yearEntries (build the list)', () => yearEntries(YEAR).length],
  ['carryAssets(year)', () => carryAssets(YEAR).length],
  ['totals(list) without carry', () => totals(list).expense],
  ['deductibleIn of the carried assets alone', () => carry.reduce((s, e) => s + deductibleIn(e, YEAR), 0)],
  ['totals(list, carry)', () => totals(list, carry).expense],
  ['render share: yearEntries + carryAssets + totals', () => totals(yearEntries(YEAR), carryAssets(YEAR)).expense],
]);

console.log(`entries of ${YEAR}: ${list.length} (${assetsOfYear} assets), carried assets: ${carry.length}, rounds: ${ROUNDS}`);
const base = rows[0].ms;
for (const r of rows) console.log(`${r.label.padEnd(52)} ${r.ms.toFixed(3).padStart(9)} ms  ${(r.ms / base).toFixed(1).padStart(7)}x`);
const full = rows.find((r) => r.label === 'totals(list, carry)').ms;
const dep = rows.find((r) => r.label.startsWith('deductibleIn')).ms;
console.log(`carried depreciation share of totals(list, carry): ${((dep / full) * 100).toFixed(0)} %`);

// In the page: the same entries as the stored document, timing render() and the totals it computes.
async function inPage(entries) {
  const { buildPage } = await import('../page/build.mjs');
  const { openPage, closeBrowser, ROOT } = await import('../page/testing/harness.js');
  const out = join(ROOT, 'build/bench/model.html');
  await buildPage({ entry: join(ROOT, 'bench/model_entry.js'), out });
  const store = { app: 'tamarino', version: 2, savedAt: '2026-06-01T00:00:00.000Z', entries, settings: {} };
  const h = await openPage({ store, now: '2026-06-15T09:00:00', url: pathToFileURL(out).href });
  try {
    await h.page.evaluate((year) => {
      window.__modelBench.S.year = year;
      window.__modelBench.render();
    }, YEAR);
    // Direct timing of the render cycle's own totals call.
    // performance.now() is coarse in the page, so each figure is the mean of a batch.
    const direct = await h.page.evaluate((runs) => {
      const { render, totals, carryAssets, viewEntries, S } = window.__modelBench;
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      const batch = (fn, n) => {
        const t0 = performance.now();
        for (let k = 0; k < n; k++) fn();
        return (performance.now() - t0) / n;
      };
      const totalsOnce = () => totals(viewEntries(), carryAssets(S.year));
      const carry = carryAssets(S.year);
      const depOnce = () => carry.reduce((sum, e) => sum + deductibleIn(e, S.year), 0);
      const { deductibleIn } = window.__modelBench;
      batch(totalsOnce, 20);
      const renderMs = [];
      const totalsMs = [];
      const depMs = [];
      for (let i = 0; i < runs; i++) {
        renderMs.push(batch(() => { render(); void document.body.offsetHeight; }, 10));
        totalsMs.push(batch(totalsOnce, 40));
        depMs.push(batch(depOnce, 40));
      }
      return { renderMs: median(renderMs), totalsMs: median(totalsMs), depMs: median(depMs), carryDep: totalsOnce().carryDep, listed: viewEntries().length };
    }, 7);
    // Every totals call inside render() (the screens total again per filter and business),
    // from a sampling profile: inclusive samples under totals / inclusive samples under render.
    const cdp = await h.page.context().newCDPSession(h.page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
    await cdp.send('Profiler.start');
    await h.page.evaluate(() => { for (let i = 0; i < 40; i++) window.__modelBench.render(); });
    const { profile } = await cdp.send('Profiler.stop');
    return { ...direct, ...profileShare(profile, ['render', 'totals', 'carryAssets']) };
  } finally {
    await h.close();
    await closeBrowser();
  }
}

// Inclusive sample counts per function name, each outermost frame of that name counted once.
function profileShare(profile, names) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const hits = new Map();
  for (const id of profile.samples) hits.set(id, (hits.get(id) || 0) + 1);
  const inclusive = (n) => (hits.get(n.id) || 0) + (n.children || []).reduce((s, c) => s + inclusive(byId.get(c)), 0);
  const out = Object.fromEntries(names.map((k) => [k, 0]));
  const visit = (n, open) => {
    const f = n.callFrame.functionName;
    let inner = open;
    if (names.includes(f) && !open.has(f)) {
      out[f] += inclusive(n);
      inner = new Set(open).add(f);
    }
    for (const c of n.children || []) visit(byId.get(c), inner);
  };
  visit(profile.nodes[0], new Set());
  return { samples: out };
}

if (!process.env.MODEL_BENCH_NODE_ONLY) {
  const r = await inPage(S.entries);
  const pct = (a, b) => `${((a / b) * 100).toFixed(1)} %`;
  const p = r.samples;
  console.log(`page (${r.listed} entries of ${YEAR}, carried depreciation ${r.carryDep} yen):`);
  console.log(`  render() median ${r.renderMs.toFixed(2)} ms; the render cycle's totals call ` +
    `(viewEntries + carryAssets + totals) median ${r.totalsMs.toFixed(3)} ms = ${pct(r.totalsMs, r.renderMs)} of render()`);
  console.log(`  deductible depreciation of the carried assets alone: ${r.depMs.toFixed(3)} ms = ` +
    `${pct(r.depMs, r.totalsMs)} of that totals call, ${pct(r.depMs, r.renderMs)} of render()`);
  console.log(`  profile of 40 renders: every totals call ${pct(p.totals, p.render)} of render(), ` +
    `every carryAssets call ${pct(p.carryAssets, p.render)}`);
}
