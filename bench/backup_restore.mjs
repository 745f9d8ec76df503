// Restore benchmark: a backup of 30,000 entries (ten years of 3,000) chosen in the backup panel.
// Per run it times, in the page, the file's change event up to the confirmation box on show
// (reading, decoding, parsing, cleaning) against JSON.parse of the same text, and the click on
// "置き換える" against one render() plus one lsSave() of the restored document (the bridge's
// transport to the test host left out of both, as in the render benchmark). Strict UTF-8 decoding
// of the same bytes is shown beside the parse.
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';
import { backupText } from '../page/exchange/backup.js';
import { benchStore } from './page_render.mjs';

const YEARS = Array.from({ length: 10 }, (_, i) => 2017 + i);
const RUNS = Number(process.env.RUNS || 5);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x, d = 2) => x.toFixed(d);

async function main() {
  const out = join(ROOT, 'build/bench/page.html');
  await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
  const store = benchStore(YEARS);
  const text = backupText(store.entries, store.settings);
  const h = await openPage({ store: { ...store, entries: store.entries.slice(0, 10) }, url: pathToFileURL(out).href });
  await h.page.selectOption('#year', '2026');
  const runs = await h.page.evaluate(
    async ([text, RUNS]) => {
      const { render, lsSave } = window.__bench;
      const $ = (id) => document.getElementById(id);
      const reflow = () => document.body.offsetHeight;
      const input = $('importFile');
      const box = $('importConfirm');
      const file = new File([text], 'tamarino_backup.json', { type: 'application/json' });
      const binding = window.tmrPost;
      const shown = () =>
        new Promise((resolve) => {
          const watch = new MutationObserver(() => {
            if (box.hidden) return;
            watch.disconnect();
            resolve();
          });
          watch.observe(box, { attributes: true, childList: true });
        });
      const rows = [];
      JSON.parse(text); // warm-up
      for (let i = 0; i < RUNS; i++) {
        let t0 = performance.now();
        JSON.parse(text);
        const parseMs = performance.now() - t0;
        // Strict UTF-8 decoding alone, the largest part of choosing in Chromium.
        const bytes = await file.arrayBuffer();
        t0 = performance.now();
        new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        const decodeMs = performance.now() - t0;

        const dt = new DataTransfer();
        dt.items.add(file);
        input.files = dt.files;
        const ready = shown();
        t0 = performance.now();
        input.dispatchEvent(new Event('change', { bubbles: true }));
        await ready;
        reflow();
        const chooseMs = performance.now() - t0;

        window.tmrPost = () => {};
        t0 = performance.now();
        $('doImport').click();
        reflow();
        const confirmMs = performance.now() - t0;
        t0 = performance.now();
        render();
        reflow();
        lsSave();
        const baseMs = performance.now() - t0;
        window.tmrPost = binding;
        rows.push({ parseMs, decodeMs, chooseMs, confirmMs, baseMs, restored: $('backupStatus').textContent });
      }
      return rows;
    },
    [text, RUNS],
  );
  await h.close();
  await closeBrowser();

  if (!runs.every((r) => r.restored.startsWith(`記録 ${store.entries.length} 件`))) throw new Error('the restore lost entries');
  console.log(`restore: ${store.entries.length} entries, backup ${(text.length / 1e6).toFixed(1)} M characters`);
  console.log('run  choose ms  parse ms  choose/parse  decode/parse   confirm ms  render+lsSave ms  confirm/(render+lsSave)');
  runs.forEach((r, i) =>
    console.log(
      `${String(i + 1).padStart(3)}  ${f(r.chooseMs).padStart(9)}  ${f(r.parseMs).padStart(8)}  ${f(r.chooseMs / r.parseMs).padStart(12)}  ${f(r.decodeMs / r.parseMs).padStart(12)}` +
        `   ${f(r.confirmMs).padStart(10)}  ${f(r.baseMs).padStart(16)}  ${f(r.confirmMs / r.baseMs).padStart(23)}`,
    ),
  );
  console.log(
    `median choose/parse ${f(median(runs.map((r) => r.chooseMs / r.parseMs)))} (at most 3; decoding alone ` +
      `${f(median(runs.map((r) => r.decodeMs / r.parseMs)))}), ` +
      `confirm/(render+lsSave) ${f(median(runs.map((r) => r.confirmMs / r.baseMs)))} (at most 2)`,
  );
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
