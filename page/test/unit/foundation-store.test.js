import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { cleanEntry, cleanSettings, mergeSettings, yc, defaultSettings, readStored } from '../../foundation/store.js';
import { keepsEntry } from '../../foundation/document.js';

const base = { id: 'e1', date: '2026-03-04', kind: 'expense', amount: 1000 };
const clean = (patch) => cleanEntry({ ...base, ...patch });

beforeEach(() => {
  S.settings = defaultSettings();
  S.year = 2026;
});

// keepsEntry is the count a backup's box shows before cleaning: it must agree with cleanEntry.
test('entries without a usable date, kind or amount are dropped, and keepsEntry says so', () => {
  const dropped = [
    { date: '2026-13-01' }, { date: '2026-00-10' }, { date: '26-01-01' }, { date: '2026-01-32' },
    { date: 20260101 }, { date: undefined }, { kind: 'Income' }, { kind: undefined },
    { amount: '1,200' }, { amount: -1 }, { amount: 100000000001 }, { amount: '' }, { amount: null },
    { amount: 'abc' }, { amount: Infinity },
  ];
  for (const p of dropped) {
    assert.equal(clean(p), null, JSON.stringify(p));
    assert.equal(keepsEntry({ ...base, ...p }), false, JSON.stringify(p));
  }
  for (const v of [null, [], 'x', 5, undefined]) assert.deepEqual([cleanEntry(v), keepsEntry(v)], [null, false]);
  const kept = [{}, { date: '2026-02-30' }, { date: '2026-01-05T10:00' }, { amount: '1200' }, { amount: 0 }, { amount: 100000000000 }, { kind: 'income' }];
  for (const p of kept) assert.deepEqual([clean(p) !== null, keepsEntry({ ...base, ...p })], [true, true], JSON.stringify(p));
});

test('kept fields are cut, rounded and limited', () => {
  const cases = [
    [{ date: '2026-02-30' }, 'date', '2026-02-30'],
    [{ date: '2026-01-05T10:00' }, 'date', '2026-01-05'],
    [{ amount: '1200' }, 'amount', 1200],
    [{ amount: 99.5 }, 'amount', 100],
    [{ amount: 100000000000 }, 'amount', 100000000000],
    [{ ratio: -5 }, 'ratio', 0],
    [{ ratio: 250 }, 'ratio', 100],
    [{ ratio: '' }, 'ratio', 100],
    [{ ratio: undefined }, 'ratio', 100],
    [{ ratio: 0 }, 'ratio', 0],
    [{ ratio: 49.5 }, 'ratio', 50],
    [{ withholding: -3 }, 'withholding', 0],
    [{ withholding: '1021.4' }, 'withholding', 1021],
    [{ withholding: '' }, 'withholding', 0],
    [{ source: 'あ'.repeat(70) }, 'source', 'あ'.repeat(60)],
    [{ source: 5 }, 'source', ''],
    [{ memo: 'm'.repeat(250) }, 'memo', 'm'.repeat(200)],
    [{ evidence: 'v'.repeat(250) }, 'evidence', 'v'.repeat(200)],
    [{ updatedAt: '2026-03-04T05:06:07.890Z and more text' }, 'updatedAt', '2026-03-04T05:06:07.890Z and m'],
    [{ mfId: 12345 }, 'mfId', '12345'],
    [{ mfId: 'a b' }, 'mfId', undefined],
    [{ mfId: 'x'.repeat(61) }, 'mfId', undefined],
    [{ biz: '   ' }, 'biz', '   '],
    [{ biz: '' }, 'biz', undefined],
    [{ account: 'a'.repeat(40) }, 'account', 'a'.repeat(30)],
  ];
  for (const [patch, key, want] of cases) assert.deepEqual(clean(patch)[key], want, JSON.stringify(patch));
});

test('ids: a valid one is kept, anything else replaced by a new one', () => {
  assert.equal(clean({ id: 'Ab_-9' }).id, 'Ab_-9');
  assert.equal(clean({ id: 42 }).id, '42');
  for (const id of ['x'.repeat(41), 'a b', '', undefined, null, { a: 1 }, 'é']) {
    const got = clean({ id }).id;
    assert.match(got, /^e[0-9a-z]+$/, JSON.stringify(id));
    assert.ok(got.length <= 1 + 9 + 6);
  }
});

test('currencies: known foreign codes keep their amounts, anything else is yen', () => {
  assert.deepEqual(
    pick(clean({ currency: 'USD', foreign: '42.5', fx: 149.1, amount: 6337 }), 'currency', 'foreign', 'fx', 'amount'),
    { currency: 'USD', foreign: 42.5, fx: 149.1, amount: 6337 },
  );
  assert.deepEqual(pick(clean({ currency: 'KRW', foreign: '', fx: 'x' }), 'currency', 'foreign', 'fx'), { currency: 'KRW', foreign: null, fx: null });
  for (const currency of ['usd', 'GBP', 'JPY', undefined, 'toString']) {
    assert.deepEqual(pick(clean({ currency, foreign: 10, fx: 150, amount: 1500 }), 'currency', 'foreign', 'fx', 'amount'), { currency: 'JPY', foreign: null, fx: null, amount: 1500 }, String(currency));
  }
});

test('assets and accounts only for expenses; life limited to 2-50', () => {
  assert.deepEqual(clean({ asset: { method: 'shougaku', life: 80 } }).asset, { method: 'shougaku', life: 50 });
  assert.deepEqual(clean({ asset: { method: 'teigaku', life: 0 } }).asset, { method: 'teigaku', life: 4 });
  assert.deepEqual(clean({ asset: { method: 'ikkatsu', life: '' } }).asset, { method: 'ikkatsu', life: 4 });
  assert.deepEqual(clean({ asset: { method: 'teigaku', life: 1.4 } }).asset, { method: 'teigaku', life: 2 });
  for (const life of [0.3, -0.4]) {
    assert.deepEqual(clean({ asset: { method: 'teigaku', life } }).asset, { method: 'teigaku', life: 4 }, String(life));
  }
  assert.equal(clean({ asset: { method: 'other', life: 5 } }).asset, undefined);
  assert.equal(clean({ asset: ['teigaku'] }).asset, undefined);
  const income = clean({ kind: 'income', asset: { method: 'teigaku', life: 5 }, account: '通信費' });
  assert.equal(income.asset, undefined);
  assert.equal(income.account, undefined);
});

test('the reduced rate and an unregistered seller are kept only in their one form', () => {
  assert.deepEqual([clean({ taxRate: 8 }).taxRate, clean({ taxRate: '8' }).taxRate, clean({ taxRate: 10 }).taxRate], [8, 8, undefined]);
  assert.equal(clean({ kind: 'expense', sellerRegistered: false }).sellerRegistered, false);
  for (const v of [true, 'false', 0, null]) assert.equal(clean({ kind: 'expense', sellerRegistered: v }).sellerRegistered, undefined, String(v));
  assert.equal(clean({ kind: 'income', sellerRegistered: false }).sellerRegistered, undefined);
});

test('a cleaned entry has the stored key order, no foreign keys, and leaves the input alone', () => {
  const input = { zzz: 1, mfId: 'm1', pf: 'itch', pfKey: 'm202603.0123456789abcd.20260301000000.20260331235959i', updatedAt: 'u', asset: { method: 'teigaku', life: 5, x: 1 }, account: 'a', biz: 'b', ...base };
  const copy = structuredClone(input);
  const got = cleanEntry(input);
  assert.deepEqual(Object.keys(got), ['id', 'date', 'kind', 'source', 'memo', 'currency', 'foreign', 'fx', 'amount', 'ratio', 'withholding', 'evidence', 'biz', 'account', 'asset', 'updatedAt', 'mfId', 'pf', 'pfKey']);
  // A report key goes only with its platform, and only in its own alphabet.
  for (const bad of [{ pf: 'itch' }, { pfKey: 'r1i' }, { pf: 'Itch!', pfKey: 'r1i' }, { pf: 'itch', pfKey: 'r1 i' }, { pf: 'itch', pfKey: 'r'.repeat(81) }]) {
    const e = cleanEntry({ ...base, ...bad });
    assert.equal('pf' in e || 'pfKey' in e, false, JSON.stringify(bad));
  }
  assert.deepEqual(input, copy);
});

test('cleanSettings keeps the known shape and cuts lists and texts', () => {
  const names = Array.from({ length: 150 }, (_, i) => `事業${i}`);
  const got = cleanSettings({
    q: { yearEnd: false }, done: [], srcType: 'x', extra: 1,
    years: { 2026: { mode: 'blue' }, 26: { mode: 'white' }, 2027: [1], '2028x': {}, 2029: null },
    plan: { salary: 5000000, proj: [], eval: { books: true } },
    custom: { income: ['a', 1, 'b'.repeat(40)], expense: 'x', acctMap: { a: '通信費' } },
    bizList: [1, ...names, null],
    city: '市'.repeat(50), lastBackup: '2026-01-02T03:04',
    pfRates: { 'USD 2026-03': 149.1, 'usd 2026-03': 1, 'EUR 2026-3': 160, 'EUR 2026-04': -1, 'KRW 2026-04': '11', 'CNY 2026-04': Infinity },
    pfSource: { itch: 'コンテンツ販売（noteなど）', steam: 5, 'bad key': 'x', booth: 'あ'.repeat(70) },
  });
  assert.deepEqual(Object.keys(got), ['q', 'done', 'srcType', 'years', 'plan', 'custom', 'bizList', 'pfRates', 'pfSource', 'city', 'lastBackup']);
  assert.deepEqual(got.pfRates, { 'USD 2026-03': 149.1 });
  assert.deepEqual(got.pfSource, { itch: 'コンテンツ販売（noteなど）', booth: 'あ'.repeat(60) });
  assert.deepEqual(got.q, { yearEnd: false });
  assert.deepEqual(got.done, {});
  assert.deepEqual(got.years, { 2026: { mode: 'blue' } });
  assert.deepEqual(got.plan, { salary: 5000000, proj: {}, eval: { books: true } });
  assert.deepEqual(got.custom, { income: ['a', 'b'.repeat(30)], expense: [], accounts: [], acctMap: { a: '通信費' } });
  assert.deepEqual(got.bizList, names.slice(0, 100));
  assert.equal(got.city, '市'.repeat(40));
  assert.equal(got.lastBackup, '2026-01-02');
  assert.deepEqual(cleanSettings([1]), {});
  assert.equal('city' in cleanSettings({ city: 5 }), false);
});

test('mergeSettings overlays the loaded settings on those in use', () => {
  S.settings.q.itch = true;
  S.settings.done = { '2026:x': true };
  S.settings.custom.income = ['old'];
  S.settings.plan.salary = 4000000;
  mergeSettings({ q: { yearEnd: false }, city: '札幌市', plan: { softCost: 12000 }, bizList: ['A'] });
  assert.deepEqual(S.settings.q, { yearEnd: false, multiSal: false, otherFiling: false, furusato: false, itch: true });
  assert.deepEqual(S.settings.done, {});
  assert.deepEqual(S.settings.custom, { income: [], expense: [], accounts: [], acctMap: {} });
  assert.deepEqual(S.settings.plan, { salary: 4000000, softCost: 12000, proj: {}, eval: {} });
  assert.equal(S.settings.city, '札幌市');
  assert.deepEqual(S.settings.bizList, ['A']);

  const loaded = { years: { 2026: { mode: 'white' } }, custom: { income: ['x'] } };
  mergeSettings(loaded);
  S.settings.custom.income.push('y');
  S.settings.years[2027] = {};
  assert.deepEqual(loaded, { years: { 2026: { mode: 'white' } }, custom: { income: ['x'] } });

  mergeSettings();
  assert.deepEqual(S.settings.years, {});
});

test('a legacy invoice answer moves to the current calendar year', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2027, 5, 1) });
  mergeSettings({ q: { invoice: true, yearEnd: true }, years: { 2027: { mode: 'blue' } } });
  assert.deepEqual(S.settings.years['2027'], { mode: 'blue', invoice: true });
  assert.equal('invoice' in S.settings.q, false);

  mergeSettings({ q: { invoice: false } });
  assert.equal(S.settings.q.invoice, false);
  assert.deepEqual(S.settings.years, {});
});

test('yc: defaults overlaid by what is stored for the year', () => {
  assert.deepEqual(yc(2030), { mode: 'zatsu', blue: 65, kaigyo: '', kaigyoDone: false, applied: false, invoice: false, invoiceFrom: '' });
  S.settings.years = { 2026: { mode: 'blue', subSal: 1200000, extra: 'kept' } };
  assert.equal(yc().mode, 'blue');
  assert.equal(yc('2026').subSal, 1200000);
  assert.equal(yc(2026).extra, 'kept');
  assert.equal(yc(2026).blue, 65);
  assert.equal('subSal' in yc(2030), false);
});

test('readStored takes a well-formed document as it is', () => {
  const doc = { entries: [{ id: 'a', junk: 1 }], settings: { q: { yearEnd: false }, custom: { income: ['x'] }, bizList: [] } };
  const got = readStored(doc);
  assert.equal(got.entries[0], doc.entries[0]);
  assert.equal(got.entries.length, 1);
  assert.deepEqual(got.settings, doc.settings);
  assert.equal(got.unreadable, null);
  assert.deepEqual(readStored({}), { entries: [], settings: undefined, unreadable: null });
});

test('readStored sets aside what the page cannot use, keeping everything else', () => {
  const cases = [
    [[1, 2], { document: [1, 2] }, []],
    ['text', { document: 'text' }, []],
    [{ entries: { a: 1 } }, { entries: { a: 1 } }, []],
    [{ entries: [{ id: 'a' }, null, 'x'] }, { entries: [null, 'x'] }, [{ id: 'a' }]],
    [{ entries: [], settings: 5 }, { settings: 5 }, []],
  ];
  for (const [doc, unreadable, entries] of cases) {
    const got = readStored(doc);
    assert.deepEqual(got.unreadable, unreadable, JSON.stringify(doc));
    assert.deepEqual(got.entries, entries);
  }
  const settings = {
    q: [], city: '札幌市', years: { 2026: 'blue', 2027: { mode: 'white' } },
    plan: { salary: 1, proj: 'x' }, custom: { income: 'ゲーム', expense: ['a'], acctMap: [] }, bizList: 'A',
  };
  const got = readStored({ entries: [], settings });
  assert.deepEqual(got.unreadable, {
    'settings.q': [], 'settings.plan.proj': 'x', 'settings.custom.income': 'ゲーム',
    'settings.custom.acctMap': [], 'settings.bizList': 'A', 'settings.years.2026': 'blue',
  });
  assert.deepEqual(got.settings, { city: '札幌市', years: { 2027: { mode: 'white' } }, plan: { salary: 1 }, custom: { expense: ['a'] } });
  assert.equal(settings.custom.income, 'ゲーム', 'the loaded document is not changed');
  mergeSettings(got.settings); // the merge accepts what is left
  assert.deepEqual(S.settings.custom, { income: [], expense: ['a'], accounts: [], acctMap: {} });
});

function pick(o, ...keys) {
  return Object.fromEntries(keys.map((k) => [k, o[k]]));
}
