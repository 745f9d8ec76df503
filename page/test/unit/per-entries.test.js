import { test } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { changeOf, followChange, perList, stepOf } from '../../model/per-entries.js';
import { yearEntries, datePrefixes } from '../../model/totals.js';
import { assetEntries, carryAssets, isAsset, yearOf, depInYear } from '../../model/depreciation.js';
import { sortRows, followSorted, bizCounts, followBizCounts } from '../../screens/ledger.js';

let n = 0;
const entry = (date, more = {}) => ({ id: 'x' + n++, kind: 'expense', date, amount: 1000, ratio: 100, source: '交通費', ...more });
const asset = (date) => entry(date, { amount: 300000, source: 'パソコン・機材', asset: { method: 'teigaku', life: 4 } });
const withFile = (date) => entry(date, { files: [{ path: '証憑/a.pdf' }] });

// Three years with days shared by several entries (their stored order decides the ledger's), a
// few assets, entries with files and entries of a business.
function store() {
  const out = [];
  for (const y of [2024, 2025, 2026]) {
    for (let i = 0; i < 12; i++) {
      const date = `${y}-0${1 + (i % 4)}-1${i % 3}`;
      out.push(i % 5 === 0 ? asset(date) : i % 4 === 1 ? withFile(date) : entry(date));
    }
  }
  return out.map((e, i) => (i % 3 ? e : { ...e, biz: 'ゲーム' }));
}

// Each step gives the next entry list from the current one, as the page's changes do, and says
// whether the years it touches are followed rather than found again (a year's first entry
// changed, a year that appears or empties, a date that is no text, or most of the list changed).
const STEPS = [
  ['append one', (l) => [...l, entry('2026-02-11')], true],
  ['append one on a day that has entries', (l) => [...l, entry('2026-01-10')], true],
  ['append an asset and a file', (l) => [...l, asset('2025-04-11'), withFile('2024-01-10')], true],
  ['replace in place, same day', (l) => l.with(3, { ...l[3], memo: '直した', biz: '執筆' }), true],
  ['a business\'s only entry taken out of it', (l) => l.with(3, { ...l[3], biz: undefined }), true],
  ['replace in place, another day of the year', (l) => l.with(5, { ...l[5], date: '2024-12-31' }), true],
  ['replace, moved to another year', (l) => l.with(2, { ...l[2], date: '2026-03-12' }), false],
  ['replace, moved to another year after its entries', (l) => l.with(l.length - 1, { ...l.at(-1), date: '2025-03-12' }), true],
  ['replace a year\'s first entry', (l) => l.with(0, { ...l[0], asset: undefined }), false],
  ['replace an ordinary expense by an asset', (l) => l.with(l.length - 2, { ...l[l.length - 2], amount: 200000, asset: { method: 'ikkatsu' } }), true],
  ['delete near the start', (l) => l.filter((_, i) => i !== 1), true],
  ['delete near the end', (l) => l.filter((_, i) => i !== l.length - 3), true],
  ['delete the last', (l) => l.slice(0, -1), true],
  ['delete an entry with files', (l) => l.filter((e) => e !== l.findLast((x) => x.files)), true],
  ['replace two neighbours', (l) => l.with(20, { ...l[20], amount: 5 }).with(21, { ...l[21], date: '2025-01-01' }), true],
  ['a new year', (l) => [...l, entry('2027-01-01')], false],
  ['the new year emptied', (l) => l.filter((e) => !e.date.startsWith('2027')), false],
  ['a date that is no text', (l) => [...l, entry(20260101)], false],
  ['that one gone', (l) => l.filter((e) => typeof e.date === 'string'), false],
  ['import: many appended', (l) => [...l, ...Array.from({ length: 20 }, (_, i) => entry(`2026-05-0${1 + (i % 9)}`))], true],
  ['restore: all replaced', () => store(), false],
  ['append after the restore', (l) => [...l, entry('2025-02-11')], true],
];

const YEARS = ['2024', '2025', '2026', '2027'];
const yearsOf = (l) => [...new Set(l.filter((e) => typeof e.date === 'string').map((e) => e.date.slice(0, 4)))];

test('the per-list values followed through adds, edits, deletes and year moves equal those found anew', () => {
  const sortedOf = perList(sortRows, followSorted);
  const countsOf = perList(bizCounts, followBizCounts);
  let list = store();
  S.entries = list;
  for (const y of yearsOf(list)) sortedOf(yearEntries(y)) && countsOf(yearEntries(y));
  carryAssets(2026);
  for (const [name, step, followed] of STEPS) {
    const next = step(list);
    const lists = Object.fromEntries(YEARS.map((y) => [y, yearEntries(y)]));
    S.entries = next;
    for (const y of YEARS) {
      const fresh = next.filter((e) => typeof e.date === 'string' && e.date.slice(0, 4) === y);
      assert.deepEqual(yearEntries(y), fresh, `${name}: year ${y}`);
      assert.deepEqual(sortedOf(yearEntries(y)), sortRows(fresh), `${name}: order of ${y}`);
      assert.deepEqual(countsOf(yearEntries(y)), bizCounts(fresh), `${name}: businesses of ${y}`);
    }
    assert.deepEqual(datePrefixes(), [...new Set(next.map((e) => String(e.date).slice(0, 4)))], name);
    assert.deepEqual(assetEntries(), next.filter(isAsset), `${name}: assets`);
    for (const y of [2025, 2026, 2027]) {
      assert.deepEqual(carryAssets(y), next.filter((e) => isAsset(e) && yearOf(e) < y && depInYear(e, y) !== 0), `${name}: carried into ${y}`);
    }
    // Small changes are followed, not found again: a changed year's list says where it came from.
    const changed = YEARS.filter((y) => yearEntries(y) !== lists[y]);
    if (followed) assert.ok(changed.length, name);
    for (const y of changed) assert.equal(!!stepOf(yearEntries(y)), followed, `${name}: ${y} followed`);
    list = next;
  }
});

test('followChange keeps the order and the list it did not touch, whatever the change', () => {
  const keeps = [(e) => e.date.startsWith('2025'), isAsset, (e) => Array.isArray(e.files)];
  let list = store();
  for (const [name, step] of STEPS.filter(([nm]) => !/text|restore/.test(nm))) {
    const next = step(list);
    const change = changeOf(list, next);
    for (const keep of keeps) {
      const sub = Object.freeze(list.filter(keep));
      const got = change ? followChange(sub, change, keep) : next.filter(keep);
      assert.deepEqual(got, next.filter(keep), name);
      if (change && ![...change.removed, ...change.added].some(keep)) assert.equal(got, sub, name);
    }
    list = next;
  }
});

test('changeOf finds the replaced run, and gives up on a change of most of the list', () => {
  const [a, b, c, d] = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
  const pick = ({ at, end, removed, added }) => ({ at, end, removed, added });
  assert.deepEqual(pick(changeOf([a, b, c], [a, b, c, d])), { at: 3, end: 3, removed: [], added: [d] });
  assert.deepEqual(pick(changeOf([a, b, c, d], [a, c, d])), { at: 1, end: 2, removed: [b], added: [] });
  assert.deepEqual(pick(changeOf([a, b, c, d], [a, d, c, d])), { at: 1, end: 2, removed: [b], added: [d] });
  // The same item twice: the run is still one place.
  assert.deepEqual(pick(changeOf([a, a, a, b], [a, a, b])), { at: 2, end: 3, removed: [a], added: [] });
  assert.equal(changeOf([a, b], [c, d]), null);
  assert.equal(changeOf([a, b, c], []), null);
});
