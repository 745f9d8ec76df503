// Every action at a light and at a heavy user's scale, in one run: the light store has 30 entries in
// the selected year (300 over ten years), the heavy one 3,000 (30,000 over ten years). Each action
// is timed from its input event to the frame after it (bench/action_steps.js), median of RUNS:
// start-up to the first screen drawn, each tab shown after a render, adding an entry through the
// form, saving an edit, the second click of a delete, one character in the ledger search, the year
// switch, a 3,000-row household export until its preview shows, opening the journal (the selected
// year is an approved blue return's). Also the elements the page holds on each tab with the heavy
// store, and the whole-document save (lsSave) beside the add.
// With --write DIR it writes the same stores (light.json, heavy.json, as records.json), the steps
// (steps.js) and the first-frame watcher (watcher.js) for the WebKitGTK run through the host
// (bench/actions_bench.cpp); `make bench-actions` runs both engines.
//
//   node bench/actions.mjs          (RUNS=7 by default)
//   node bench/actions.mjs --write build/bench/actions
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { benchStore } from './page_render.mjs';

const RUNS = Number(process.env.RUNS || 7);
export const YEARS = [2017, 2018, 2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026];
// An approved blue year: the report shows its balance sheet and can open its journal.
export const blue = (store) => ({ ...store, settings: { ...store.settings, years: { 2026: { mode: 'blue', applied: true, blue: 65 } } } });
const STORES = { light: blue(benchStore(YEARS, 30)), heavy: blue(benchStore(YEARS, 3000)) };
export const STEPS = readFileSync(join(ROOT, 'bench/action_steps.js'), 'utf8').replaceAll('export ', '');

// Runs in the page before its own script: the moment of the first frame with the judgement's figures.
const WATCHER = `(() => {
  const look = () => {
    const income = document.getElementById('fIncome');
    if (!income || !income.textContent) return requestAnimationFrame(look);
    requestAnimationFrame(() => setTimeout(() => { window.__firstFrame = performance.now(); }, 0));
  };
  requestAnimationFrame(look);
})();`;

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function open(store, url) {
  const h = await openPage({ store, url });
  h.page.setDefaultTimeout(600000);
  await h.context.addInitScript({ content: WATCHER });
  return { h, page: h.page, entries: store.entries.length, actions: { 'start-up to first screen': [] } };
}

async function startOnce(m) {
  await m.h.reload();
  await m.page.waitForFunction(() => window.__firstFrame !== undefined);
  m.actions['start-up to first screen'].push(await m.page.evaluate(() => window.__firstFrame));
}

async function actOnce(m) {
  const got = await m.page.evaluate(() => window.timeActions(1, '2025'));
  for (const [k, ms] of Object.entries(got)) (m.actions[k] ||= []).push(...ms);
}

async function finish(m) {
  const { page } = m;
  m.elements = await page.evaluate(() => window.countElements());
  // The whole-document save alone: the page's part (making the message's text) and the bridge
  // script's, with a stand-in transport that reads the text once; then with one that encodes it
  // as UTF-8, as the loopback view's WebSocket does (WebKitGTK copies the text instead).
  m.save = await page.evaluate((runs) => {
    const binding = window.tmrPost;
    const time = (post) => {
      window.tmrPost = post;
      const ms = [];
      for (let r = 0; r < runs; r++) ms.push(window.__bench.timeCalls(() => window.__bench.lsSave(), 1));
      return ms;
    };
    const encoder = new TextEncoder();
    const out = { read: time((text) => text.charCodeAt(0)), utf8: time((text) => encoder.encode(text)) };
    window.tmrPost = binding;
    return out;
  }, RUNS);
  await m.h.close();
}

// Both stores' pages are open together and take turns run by run, so that other work on a shared
// machine slows both alike rather than the one measured while it runs.
async function measure(url) {
  const both = [await open(STORES.light, url), await open(STORES.heavy, url)];
  for (let r = 0; r < RUNS; r++) for (const m of both) await startOnce(m);
  for (const m of both) {
    await m.page.selectOption('#year', '2026');
    await m.page.addScriptTag({ content: STEPS });
  }
  for (let r = 0; r < RUNS; r++) for (const m of both) await actOnce(m);
  for (const m of both) await finish(m);
  return both;
}

async function main() {
  const out = join(ROOT, 'build/bench/page.html');
  await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
  const url = pathToFileURL(out).href;
  const [light, heavy] = await measure(url);
  await closeBrowser();

  console.log(`actions in Chromium, median of ${RUNS}: light ${light.entries} entries (30 in 2026), heavy ${heavy.entries} (3,000 in 2026)`);
  console.log('action                        light ms   heavy ms   heavy/light');
  const ratios = [];
  // The filing guide's tab shows only where a return is needed: with the heavy store alone.
  for (const k of Object.keys(heavy.actions)) {
    const hv = median(heavy.actions[k]);
    if (!light.actions[k]) {
      console.log(`${k.padEnd(28)} ${'—'.padStart(9)} ${hv.toFixed(1).padStart(10)}`);
      continue;
    }
    const l = median(light.actions[k]);
    ratios.push(hv / l);
    console.log(`${k.padEnd(28)} ${l.toFixed(1).padStart(9)} ${hv.toFixed(1).padStart(10)} ${(hv / l).toFixed(2).padStart(13)}`);
  }
  console.log(`largest heavy/light ${Math.max(...ratios).toFixed(2)} (goal at most 1.5)`);
  const saveLine = (k) => `light ${median(light.save[k]).toFixed(1)} ms, heavy ${median(heavy.save[k]).toFixed(1)} ms`;
  console.log(`whole-document save (lsSave): ${saveLine('read')}; with its UTF-8 encoding: ${saveLine('utf8')}`);
  console.log('elements in the page, heavy store: ' + Object.entries(heavy.elements).map(([k, n]) => `${k} ${n}`).join(', ') + ' (goal at most 5,000)');
}

// The files of the WebKitGTK run; the stores as the page writes records.json.
function write(dir) {
  mkdirSync(dir, { recursive: true });
  for (const [name, store] of Object.entries(STORES)) writeFileSync(join(dir, `${name}.json`), JSON.stringify(store, null, 1));
  writeFileSync(join(dir, 'steps.js'), STEPS);
  writeFileSync(join(dir, 'watcher.js'), WATCHER);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (process.argv[2] === '--write') write(process.argv[3]);
  else await main();
}
