// Times the year totals over 3,000 entries of a year plus 500 carried assets, against baselines
// measured in the same run. Usage: node bench/model_totals.mjs [rounds]
import { performance } from 'node:perf_hooks';
import { S } from '../page/foundation/state.js';
import { carryAssets, deductibleIn } from '../page/model/depreciation.js';
import { totals, yearEntries } from '../page/model/totals.js';

const YEAR = 2026;
const ROUNDS = Number(process.argv[2]) || 200;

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

function time(label, fn) {
  for (let i = 0; i < 20; i++) fn(); // warm up
  const t0 = performance.now();
  let sink = 0;
  for (let i = 0; i < ROUNDS; i++) sink += fn() ? 1 : 0;
  const ms = (performance.now() - t0) / ROUNDS;
  return { label, ms, sink };
}

S.entries = makeEntries();
S.settings = {};
S.year = YEAR;
const list = yearEntries(YEAR);
const carry = carryAssets(YEAR);
const assetsOfYear = list.filter((e) => e.asset).length;

const rows = [
  time('baseline: one pass summing amounts', () => list.reduce((s, e) => s + e.amount, 0) + carry.reduce((s, e) => s + e.amount, 0)),
  time('baseline: yearEntries (build the list)', () => yearEntries(YEAR).length),
  time('carryAssets(year)', () => carryAssets(YEAR).length),
  time('totals(list) without carry', () => totals(list).expense),
  time('deductibleIn of the carried assets alone', () => carry.reduce((s, e) => s + deductibleIn(e, YEAR), 0)),
  time('totals(list, carry)', () => totals(list, carry).expense),
  time('render share: yearEntries + carryAssets + totals', () => totals(yearEntries(YEAR), carryAssets(YEAR)).expense),
];

console.log(`entries of ${YEAR}: ${list.length} (${assetsOfYear} assets), carried assets: ${carry.length}, rounds: ${ROUNDS}`);
const base = rows[0].ms;
for (const r of rows) console.log(`${r.label.padEnd(52)} ${r.ms.toFixed(3).padStart(9)} ms  ${(r.ms / base).toFixed(1).padStart(7)}x`);
const full = rows.find((r) => r.label === 'totals(list, carry)').ms;
const dep = rows.find((r) => r.label.startsWith('deductibleIn')).ms;
console.log(`carried depreciation share of totals(list, carry): ${((dep / full) * 100).toFixed(0)} %`);
