import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import {
  SOURCES, ACCOUNTS, CUR, isFx, fxText, srcType, acctOf, expAcct, cust, srcList, acctList, defaultAcct,
} from '../../model/vocab.js';

beforeEach(() => {
  S.settings = {};
});

test('tables: sizes and order of the built-in lists', () => {
  assert.equal(SOURCES.income.length, 7);
  assert.equal(SOURCES.expense.length, 9);
  assert.equal(SOURCES.income[0], 'ゲーム・アプリ販売（itch.ioなど）');
  assert.equal(SOURCES.expense[8], 'その他の経費');
  assert.equal(ACCOUNTS.length, 13);
  assert.deepEqual(Object.keys(CUR), ['JPY', 'USD', 'EUR', 'CNY', 'KRW']);
});

test('source types: stored choice, built-in default, fallback', () => {
  S.settings.srcType = { 'アフィリエイト': 'overseas', '自作の販売': 'b2b', '壊れた値': 'nonsense' };
  const cases = [
    ['アフィリエイト', 'overseas'],
    ['広告収入（AdSenseなど）', 'overseas'],
    ['制作・コンサルの報酬', 'b2b'],
    ['自作の販売', 'b2b'],
    ['どこにもない収入', 'consumer'],
    ['壊れた値', 'consumer'],
    ['toString', 'consumer'],
  ];
  for (const [src, want] of cases) assert.equal(srcType(src), want, src);
  S.settings = {};
  assert.equal(srcType('アフィリエイト'), 'b2b');
});

test('accounts: own account, source default, fallback; depreciation for assets', () => {
  S.settings.custom = { income: [], expense: ['撮影機材'], accounts: ['研究費'], acctMap: { '撮影機材': '研究費', '交通費': '雑費' } };
  const ex = (more) => ({ kind: 'expense', date: '2026-01-01', amount: 1000, ...more });
  assert.equal(acctOf(ex({ source: '交通費' })), '旅費交通費');
  assert.equal(acctOf(ex({ source: '交通費', account: '研究費' })), '研究費');
  assert.equal(acctOf(ex({ source: '交通費', account: '' })), '旅費交通費');
  assert.equal(acctOf(ex({ source: '撮影機材' })), '雑費');
  assert.equal(acctOf(ex({ source: 'constructor' })), '雑費');
  assert.equal(defaultAcct('撮影機材'), '研究費');
  assert.equal(defaultAcct('交通費'), '旅費交通費'); // a mapping for a built-in source has no effect
  assert.equal(defaultAcct('未登録'), '雑費');

  const pc = ex({ source: 'パソコン・機材', account: '消耗品費', amount: 300000 });
  assert.equal(expAcct({ ...pc, asset: { method: 'teigaku', life: 4 } }), '減価償却費');
  assert.equal(expAcct({ ...pc, asset: { method: 'ikkatsu', life: 4 } }), '減価償却費');
  assert.equal(expAcct({ ...pc, asset: { method: 'shougaku', life: 4 } }), '消耗品費');
  assert.equal(expAcct(pc), '消耗品費');
});

test('lists: built-ins then additions; missing custom is created empty', () => {
  assert.deepEqual(srcList('income'), SOURCES.income);
  assert.deepEqual(acctList(), ACCOUNTS);
  assert.deepEqual(S.settings.custom, { income: [], expense: [], accounts: [], acctMap: {} });
  assert.equal(cust(), S.settings.custom);

  S.settings.custom = { income: ['Booth'], expense: ['撮影機材'], accounts: ['研究費'], acctMap: {} };
  assert.deepEqual(srcList('income'), [...SOURCES.income, 'Booth']);
  assert.deepEqual(srcList('expense'), [...SOURCES.expense, '撮影機材']);
  assert.deepEqual(acctList(), [...ACCOUNTS, '研究費']);
});

test('foreign entries: detection and the conversion line', () => {
  for (const [e, want] of [
    [{ currency: 'USD' }, true],
    [{ currency: 'KRW' }, true],
    [{ currency: 'JPY' }, false],
    [{}, false],
    [{ currency: 'GBP' }, false],
    [{ currency: 'usd' }, false],
    [{ currency: 'constructor' }, false],
    [null, false],
  ]) assert.equal(isFx(e), want, JSON.stringify(e));

  for (const [e, want] of [
    [{ currency: 'USD', foreign: 42, fx: 149.1 }, '$42.00 × 149.1円'],
    [{ currency: 'CNY', foreign: 100, fx: 20.5 }, '100.00 元 × 20.5円'],
    [{ currency: 'KRW', foreign: 10000, fx: 11.22 }, '₩10,000 × 11.22円（100ウォンあたり）'],
    [{ currency: 'EUR', foreign: 1234.5, fx: 185.12 }, '€1,234.50 × 185.12円'],
    [{ currency: 'USD', foreign: 42, fx: null }, '$42.00 × 円'],
    [{ currency: 'USD', foreign: null, fx: 150 }, '$0.00 × 150円'],
  ]) assert.equal(fxText(e), want);
});
