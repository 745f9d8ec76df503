// Import preview benchmark, in the built page in headless Chromium: drawing the preview of 20,000
// rows (mfRender) against assigning the same final markup, in one run. The export generator here
// also serves bench/choose_file.mjs.
// Usage: node bench/mf_import.mjs   (RUNS=n for more rounds)
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { buildPage } from '../page/build.mjs';
import { openPage, closeBrowser, ROOT } from '../page/testing/harness.js';

const RUNS = Number(process.env.RUNS || 5);
const PREVIEW_ROWS = Number(process.env.PREVIEW_ROWS || 20000);

export function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const HEAD = '"計算対象","日付","内容","金額（円）","保有金融機関","大項目","中項目","メモ","振替","ID"';
const SHOPS = ['コンビニエンスストア', 'スーパーマルイチ', 'Adobe Creative Cloud', 'タクシー 東西交通', '書店 本の森', '電気料金', 'カフェ・ナナ', 'AWS', '家電量販店', 'ドラッグストア', '同人誌の売上', 'ライター報酬'];
const CATS = [['食費', '食料品'], ['事業・副業', '仕入'], ['交通費', 'タクシー'], ['教養・教育', '書籍'], ['水道・光熱費', '電気代'], ['日用品', '雑貨'], ['事業・副業', '売上'], ['未分類', '未分類']];
const BANKS = ['テスト銀行', 'テストカード', 'テスト電子マネー'];

// Rows of the export as the service writes them (every field quoted, CRLF); with `skips` some are
// transfers or excluded from calculation.
export function exportRows(r, count, skips = true) {
  const pick = (list) => list[Math.floor(r() * list.length)];
  const lines = [HEAD];
  for (let i = 0; i < count; i++) {
    const [l, m] = pick(CATS);
    const income = l === '事業・副業' && m === '売上';
    const amount = Math.floor(100 + r() * 30000) * (income ? 1 : -1);
    const date = `2026/${String(1 + Math.floor(r() * 12)).padStart(2, '0')}/${String(1 + Math.floor(r() * 28)).padStart(2, '0')}`;
    const memo = r() < 0.3 ? `メモ ${i} "引用" と, カンマ` : '';
    const fields = [skips && r() < 0.02 ? '0' : '1', date, pick(SHOPS), amount.toLocaleString('en-US'), pick(BANKS), l, m, memo, skips && r() < 0.03 ? '1' : '0', 'mf' + i.toString(36).padStart(8, '0') + 'X' + Math.floor(r() * 1e9).toString(36)];
    lines.push(fields.map((f) => '"' + f.replaceAll('"', '""') + '"').join(','));
  }
  return lines.join('\r\n') + '\r\n';
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x, d = 2) => x.toFixed(d);

async function main() {
  const out = join(ROOT, 'build/bench/mf.html');
  await buildPage({ entry: join(ROOT, 'bench/mf_entry.js'), out });
  const h = await openPage({ store: null, url: pathToFileURL(out).href, viewport: { width: 1100, height: 900 } });
  const { page } = h;
  page.on('crash', () => console.error('the page crashed'));
  await previewRuns(page);
  await h.close();
  await closeBrowser();
}

// The preview: 20,000 rows loaded the ordinary way, then drawn again against the same markup assigned.
async function previewRuns(page) {
  await page.click('#tabs [data-tab="ledger"]');
  await page.click('#mfImp > summary');
  const preview = Buffer.from(exportRows(rng(11), PREVIEW_ROWS, false), 'utf8');
  const draw = await page.evaluate(
    async ([b64, RUNS]) => {
      const { mfLoadFiles, mfRender } = window.__mfbench;
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      await mfLoadFiles([new File([bytes], 'preview.csv', { type: 'text/csv' })]);
      const body = document.getElementById('mfBody');
      const reflow = () => document.body.offsetHeight;
      const res = [];
      for (let i = 0; i < RUNS + 1; i++) {
        let t0 = performance.now();
        mfRender();
        reflow();
        const render = performance.now() - t0;
        const html = body.innerHTML;
        t0 = performance.now();
        body.innerHTML = html;
        reflow();
        const assign = performance.now() - t0;
        if (i > 0) res.push({ render, assign, rows: body.rows.length, chars: html.length });
        await new Promise((r) => setTimeout(r, 0));
      }
      return res;
    },
    [preview.toString('base64'), RUNS],
  );
  if (draw[0].rows !== PREVIEW_ROWS) throw new Error(`preview drew ${draw[0].rows} rows, not ${PREVIEW_ROWS}`);
  console.log(`preview: ${PREVIEW_ROWS} rows, markup ${draw[0].chars} chars`);
  console.log('run  mfRender ms  assign ms  render/assign');
  draw.forEach((r, i) => console.log(`${String(i + 1).padStart(3)}  ${f(r.render).padStart(11)}  ${f(r.assign).padStart(9)}  ${f(r.render / r.assign).padStart(13)}`));
  console.log(`median render/assign ${f(median(draw.map((r) => r.render / r.assign)))} (limit 1.50)`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
