import { test } from 'node:test';
import assert from 'node:assert/strict';
import { passSearch, readSearch, readYen, searchActive } from '../../model/search.js';

const e = { date: '2026-10-31', amount: 110000, source: 'ＡＷＳ　Japan（ｱﾏｿﾞﾝ）' };

test('search: date and amount ranges are inclusive, counterparty folds width and case, parts combine', () => {
  const cases = [
    [{}, true],
    [{ from: '2026-10-31' }, true],
    [{ from: '2026-11-01' }, false],
    [{ to: '2026-10-31' }, true],
    [{ to: '2026-10-30' }, false],
    [{ from: '2026-10-01', to: '2026-10-31' }, true],
    [{ min: '110000', max: '110000' }, true],
    [{ min: '110001' }, false],
    [{ max: '109,999' }, false],
    [{ max: '１１００００円' }, true],
    [{ party: 'aws japan' }, true],
    [{ party: ' Ａｗｓ ' }, true],
    [{ party: 'アマゾン' }, true],
    [{ party: 'google' }, false],
    [{ from: '2026-10-01', min: '100000', party: 'aws' }, true],
    [{ from: '2026-10-01', min: '200000', party: 'aws' }, false],
    // Unreadable fields do not narrow.
    [{ from: '2026/11/01', min: 'abc', max: '-5' }, true],
  ];
  for (const [fields, want] of cases) assert.equal(passSearch(e, readSearch(fields)), want, JSON.stringify(fields));
});

test('search: only filled fields make a search', () => {
  assert.equal(searchActive(readSearch({})), false);
  assert.equal(searchActive(readSearch({ party: '  ' })), false);
  assert.equal(searchActive(readSearch({ min: '0' })), true);
  assert.equal(readYen('1,200'), 1200);
  assert.equal(readYen('12.5'), null);
});
