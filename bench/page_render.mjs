// Page benchmark: a store of 15,000 entries over five years (3,000 in the selected year), loaded
// into the page as the host injects it. Per run it times render() against assigning the same final
// markup to the seven panels (means of five calls each), and lsSave() (page and bridge script, without the
// host's transport) against serialising the same document.
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';

const YEARS = [2022, 2023, 2024, 2025, 2026];
const PER_YEAR = 3000;
const RUNS = Number(process.env.RUNS || 7);
const REPEAT = 5;

// Small deterministic generator, so every run measures the same document.
function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

// years: the tax years, perYear entries each (the restore benchmark takes ten).
export function benchStore(years = YEARS, perYear = PER_YEAR) {
  const r = rng(20261215);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const incomeSrc = ['ゲーム・アプリ販売（itch.ioなど）', 'コンテンツ販売（noteなど）', 'アフィリエイト', '広告収入（AdSenseなど）', '制作・コンサルの報酬'];
  const expenseSrc = ['ドメイン・サーバー', 'AIツール利用料', 'ソフト・素材', '書籍・資料', '交通費', 'パソコン・機材'];
  const biz = ['ゲーム', '執筆', ''];
  const entries = [];
  let n = 0;
  for (const y of years) {
    for (let i = 0; i < perYear; i++) {
      const date = `${y}-${String(1 + Math.floor(r() * 12)).padStart(2, '0')}-${String(1 + Math.floor(r() * 28)).padStart(2, '0')}`;
      const income = r() < 0.45;
      const fx = income && r() < 0.2;
      const asset = !income && r() < 0.01;
      const amount = asset ? 100000 + Math.floor(r() * 400000) : Math.floor(300 + r() * 30000);
      const e = {
        id: 'e' + (n++).toString(36),
        date,
        kind: income ? 'income' : 'expense',
        source: income ? pick(incomeSrc) : pick(expenseSrc),
        memo: `メモ ${i} <テスト & "引用">`,
        currency: fx ? 'USD' : 'JPY',
        foreign: fx ? Math.round(amount / 1.5) / 100 : null,
        fx: fx ? 150 : null,
        amount,
        ratio: income ? 100 : pick([100, 100, 50, 30]),
        withholding: income && r() < 0.1 ? Math.floor(amount * 0.1021) : 0,
        evidence: '領収書PDF',
      };
      const b = pick(biz);
      if (b) e.biz = b;
      if (asset) e.asset = { method: 'teigaku', life: 4 };
      entries.push(e);
    }
  }
  return {
    app: 'tamarino',
    version: 2,
    savedAt: '2026-06-01T00:00:00.000Z',
    entries,
    settings: { bizList: ['ゲーム', '執筆'], years: { 2026: { mode: 'white' } }, city: '札幌市' },
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x, d = 2) => x.toFixed(d);

async function main() {
  const out = join(ROOT, 'build/bench/page.html');
  await buildPage({ entry: join(ROOT, 'bench/page_entry.js'), out });
  const store = benchStore();
  // No fake clock: it would coarsen performance.now(). The year is chosen instead.
  const h = await openPage({ store, url: pathToFileURL(out).href });
  await h.page.selectOption('#year', '2026');
  const runs = await h.page.evaluate(([RUNS, REPEAT]) => {
    const { render, lsSave, storeDocument, timeCalls, againstAssign } = window.__bench;
    const time = (fn) => timeCalls(fn, REPEAT);
    const rows = [];
    render(); // warm-up
    for (let i = 0; i < RUNS; i++) {
      const { ms: renderMs, assignMs, markup } = againstAssign(render, REPEAT);
      render(); // the screens own their elements again
      // The page and the bridge script only: the test binding's own transport is not the host's.
      // The stand-in reads the text once, as any transport copies it whole.
      const binding = window.tmrPost;
      window.tmrPost = (text) => text.charCodeAt(0);
      const saveMs = time(() => lsSave());
      window.tmrPost = binding;
      const doc = storeDocument();
      const jsonMs = time(() => JSON.stringify(doc, null, 1));
      rows.push({ renderMs, assignMs, saveMs, jsonMs, markup });
    }
    lsSave(); // one through the fake host, to see the document arrive whole
    return rows;
  }, [RUNS, REPEAT]);
  const [saved] = await h.waitForSaves(1);
  if (saved.entries.length !== store.entries.length) throw new Error('the saved document lost entries');
  await h.close();
  await closeBrowser();

  console.log(`page: ${store.entries.length} entries, ${PER_YEAR} in 2026; markup ${runs[0].markup} chars`);
  console.log('run  render ms  assign ms  render/assign   lsSave ms  stringify ms  lsSave/stringify');
  runs.forEach((r, i) =>
    console.log(
      `${String(i + 1).padStart(3)}  ${f(r.renderMs).padStart(9)}  ${f(r.assignMs).padStart(9)}  ${f(r.renderMs / r.assignMs).padStart(13)}` +
        `   ${f(r.saveMs).padStart(9)}  ${f(r.jsonMs).padStart(12)}  ${f(r.saveMs / r.jsonMs).padStart(16)}`,
    ),
  );
  console.log(
    `median render/assign ${f(median(runs.map((r) => r.renderMs / r.assignMs)))}, ` +
      `lsSave/stringify ${f(median(runs.map((r) => r.saveMs / r.jsonMs)))}`,
  );
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
