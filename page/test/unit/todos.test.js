import test from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { yearEntries, totals } from '../../model/totals.js';
import { judge } from '../../tax/judge.js';
import { buildTodos, dueDateOf, upcomingDeadlines, KAIGYO_DUE_UNKNOWN } from '../../tax/todos.js';
import { fmtDY } from '../../tax/dates.js';
import { setState, income, profitOf } from '../../testing/tax-fixture.js';

function todos({ profit = 0, entries = [], ...state } = {}) {
  setState(state);
  S.entries = [...profitOf(profit), ...entries];
  const list = yearEntries(S.year);
  const t = totals(list);
  return buildTodos(t, judge(t, list));
}
const keys = (items) => items.map((x) => x.id.slice(x.id.indexOf(':') + 1));
const byKey = (items, k) => items.find((x) => x.id.endsWith(`:${k}`));

test('buildTodos: which items, in which order', async (t) => {
  const cases = [
    ['a year without a return', {}, ['record', 'fx', 'expense-check', 'close', 'keep']],
    ['a blue year of 2027 with a return', { year: 2027, profit: 300000, years: { 2027: { mode: 'blue', applied: true } } },
      ['record', 'fx', 'kaigyo', 'blue-apply', 'books', 'etax65', 'bank', 'expense-check', 'close', 'mynumber', 'file', 'jumin-way', 'pay', 'keep']],
    ['a blue year of 2026 without the application', { profit: 300000, years: { 2026: { mode: 'blue' } } },
      ['record', 'fx', 'kaigyo', 'blue-apply', 'books', 'bank', 'expense-check', 'close', 'mynumber', 'file', 'jumin-way', 'pay', 'keep']],
    ['no return, profit and withholding', { entries: [income(50000, '2026-04-01', { withholding: 5000 })] },
      ['record', 'fx', 'expense-check', 'close', 'jumin', 'refund', 'keep']],
    ['no return, profit without withholding', { profit: 50000 }, ['record', 'fx', 'expense-check', 'close', 'jumin', 'keep']],
    ['no return, withholding without profit', { entries: [income(5000, '2026-04-01', { withholding: 500 }), { ...income(5000), kind: 'expense', source: 'ソフト・素材' }] },
      ['record', 'fx', 'expense-check', 'close', 'keep']],
    ['invoice registration without a return', { years: { 2026: { invoice: true } } },
      ['record', 'fx', 'inv-price', 'expense-check', 'close', 'consumption', 'keep']],
    ['overseas sales and hometown donations with a return', { profit: 300000, q: { itch: true, furusato: true } },
      ['record', 'itch-tax', 'fx', 'expense-check', 'close', 'mynumber', 'file', 'jumin-way', 'pay', 'furusato', 'keep']],
  ];
  for (const [name, state, want] of cases) await t.test(name, () => assert.deepEqual(keys(todos(state)), want));
});

test('buildTodos: ids, phases, due texts and soft flags', () => {
  const items = todos({ year: 2027, profit: 300000, years: { 2027: { mode: 'blue', applied: true } } });
  assert.equal(items[0].id, '2027:record');
  const file = byKey(items, 'file');
  assert.deepEqual([file.phase, file.title, file.due, file.soft], ['spring', '確定申告書と青色申告決算書を提出する', '2月16日〜2028年3月15日', false]);
  assert.deepEqual(items.map((x) => x.phase), ['year', 'year', 'year', 'year', 'year', 'year', 'year', 'dec', 'jan', 'spring', 'spring', 'spring', 'spring', 'after']);
  assert.deepEqual(
    items.filter((x) => x.due).map((x) => [x.id, x.due, x.soft]),
    [
      ['2027:kaigyo', KAIGYO_DUE_UNKNOWN, false],
      ['2027:blue-apply', '2027年3月15日まで（その年の3月15日まで）', false],
      ['2027:expense-check', '2027年12月31日まで', true],
      ['2027:close', '2028年1月31日ごろ', true],
      ['2027:file', '2月16日〜2028年3月15日', false],
      ['2027:pay', '2028年3月15日まで', false],
    ],
  );
  assert.equal(byKey(items, 'mynumber').det.endsWith('青色65万円控除にはe-Taxでの提出が必要です。'), true);
  assert.equal(byKey(items, 'file').det, '「申告に使う数字」タブの表をそのまま入力します。');
});

test('buildTodos: the return title follows the mode', () => {
  const title = (mode) => byKey(todos({ profit: 300000, years: { 2026: { mode } } }), 'file').title;
  assert.equal(title('zatsu'), '確定申告書を作成して提出する');
  assert.equal(title('white'), '確定申告書と収支内訳書を提出する');
  assert.equal(title('blue'), '確定申告書と青色申告決算書を提出する');
});

test('buildTodos: the opening notification follows the opening date', () => {
  const kaigyo = (k) => byKey(todos({ years: { 2026: { mode: 'white', kaigyo: k } } }), 'kaigyo');
  assert.equal(kaigyo('2026-03-10').due, '2027年3月15日まで（開業した年分の確定申告期限）');
  assert.equal(kaigyo('2025-12-10').due, '2026年1月10日まで（開業日から1か月以内）');
  const none = kaigyo('');
  assert.equal(none.due, KAIGYO_DUE_UNKNOWN);
  assert.equal(dueDateOf(none.due), null);
  assert.equal(none.det.endsWith(' 開業日を「切り替え判断」タブで入れると期限を計算します。'), true);
  assert.equal(kaigyo('2026-03-10').det.includes('「切り替え判断」タブで入れる'), false);
  // A stored opening date that is no date is treated as none rather than shown as NaN.
  assert.equal(kaigyo('abc').due, KAIGYO_DUE_UNKNOWN);
});

test('buildTodos: detail variants and texts built from settings', () => {
  const plain = todos({ profit: 50000, city: '札幌市', years: { 2026: { invoice: true } } });
  assert.equal(byKey(plain, 'jumin').det, '札幌市の税務窓口または郵送で提出。「申告に使う数字」タブの収入・経費の合計を記入します。');
  assert.equal(byKey(todos({ profit: 50000 }), 'jumin').det.startsWith('市区町村の税務窓口'), true);
  assert.equal(byKey(plain, 'consumption').det, 'インボイス登録中は所得の額に関係なく必要です。2割特例を使うと計算が簡単です。'
    + '2割特例は、2024年（基準期間）の売上が1,000万円以下だったものとして計算しています（2024年の記録がないため）。');
  assert.equal(byKey(plain, 'consumption').due, '2027年3月31日まで');
  assert.equal(byKey(plain, 'inv-price').det, '会社への請求書（適格請求書）の書き方が決まっています。');
  const validBlue = todos({ years: { 2026: { mode: 'blue', applied: true } } });
  assert.match(byKey(validBlue, 'expense-check').det, /30万円未満/);
  assert.doesNotMatch(byKey(plain, 'expense-check').det, /30万円未満/);
  assert.match(byKey(validBlue, 'keep').det, /7年間/);
  assert.match(byKey(plain, 'keep').det, /5年間/);
  assert.equal(byKey(todos({ profit: 300000 }), 'mynumber').det.includes('青色'), false);
});

test('dueDateOf takes the last full date of a due text', () => {
  const cases = [
    ['2月16日〜2028年3月15日', '2028年3月15日'],
    ['2026年1月10日まで（開業日から1か月以内）', '2026年1月10日'],
    ['2026年1月1日から2027年3月5日まで', '2027年3月5日'],
    ['初回の出金前', null],
    ['3月15日まで', null],
    [KAIGYO_DUE_UNKNOWN, null],
    [null, null],
  ];
  for (const [s, want] of cases) {
    const d = dueDateOf(s);
    assert.equal(d && fmtDY(d), want, String(s));
    if (d) assert.equal(d.getHours(), 0);
  }
});

// Today at 9:30 local time: days are counted from local midnight.
const at = (t, y, m, d) => t.mock.timers.enable({ apis: ['Date'], now: new Date(y, m - 1, d, 9, 30) });
const near = () => upcomingDeadlines().map((x) => [x.title, x.days, fmtDY(x.date), x.year]);

test('upcomingDeadlines on 1 March 2027 for a 2026 return', (t) => {
  at(t, 2027, 3, 1);
  setState({ year: 2030, entries: profitOf(300000, 2026) });
  assert.deepEqual(near(), [
    ['確定申告書を作成して提出する', 14, '2027年3月15日', 2026],
    ['所得税を納付する', 14, '2027年3月15日', 2026],
  ]);
  assert.equal(S.year, 2030, 'selected year restored');
});

test('upcomingDeadlines keeps overdue items for 14 days, unless ticked', (t) => {
  at(t, 2027, 1, 10);
  setState({ entries: profitOf(1000, 2026) });
  assert.deepEqual(near(), [['経費の漏れを確認する', -10, '2026年12月31日', 2026]]);
  S.settings.done = { '2026:expense-check': true };
  assert.deepEqual(near(), []);
  S.settings.done = { '2027:expense-check': true };
  assert.equal(near().length, 1, 'a tick of another year does not count');
  t.mock.timers.setTime(new Date(2027, 0, 15, 9, 30).getTime());
  S.settings.done = {};
  assert.deepEqual(near(), []);
});

test('upcomingDeadlines looks at last year only when it has entries', (t) => {
  at(t, 2027, 1, 10);
  setState({ entries: profitOf(1000, 2027) });
  assert.deepEqual(near(), []);
});

test('upcomingDeadlines sorts by date, keeps the taking order for equal dates and shows four', (t) => {
  at(t, 2027, 3, 1);
  setState({
    entries: profitOf(300000, 2026),
    years: {
      2026: { mode: 'white', kaigyo: '2026-03-10', invoice: true },
      2027: { mode: 'blue', kaigyo: '2027-01-25' },
    },
  });
  assert.deepEqual(near(), [
    ['開業届（個人事業の開業・廃業等届出書）を出す', 14, '2027年3月15日', 2026],
    ['確定申告書と収支内訳書を提出する', 14, '2027年3月15日', 2026],
    ['所得税を納付する', 14, '2027年3月15日', 2026],
    ['青色申告承認申請書を出す', 24, '2027年3月25日', 2027],
  ]);
});

test('upcomingDeadlines takes an item with the same title and date once', (t) => {
  at(t, 2027, 3, 1);
  const white = { mode: 'white', kaigyo: '2026-03-10' };
  setState({ entries: profitOf(1000, 2026), years: { 2026: white, 2027: white } });
  assert.deepEqual(near().filter((x) => x[0].startsWith('開業届')), [['開業届（個人事業の開業・廃業等届出書）を出す', 14, '2027年3月15日', 2026]]);
});

test('upcomingDeadlines is empty in sample mode', (t) => {
  at(t, 2027, 3, 1);
  setState({ entries: [] });
  assert.deepEqual(upcomingDeadlines(), []);
});

test('fullBackupDue and the monthly reminder to back up everything', async (t) => {
  const now = new Date('2026-12-15T00:00:00Z');
  const withFile = (updatedAt) => income(1000, '2026-06-01', { updatedAt, files: [{ path: '証憑/2026/a.pdf' }] });
  const cases = [
    ['files, never backed up', [withFile('2026-01-01T00:00:00.000Z')], undefined, true],
    ['no files at all', [income(1000)], undefined, false],
    ['a file saved after a backup of over a month ago', [withFile('2026-11-02T00:00:00.000Z')], '2026-11-01T00:00:00.000Z', true],
    ['the same, the backup only two weeks old', [withFile('2026-12-02T00:00:00.000Z')], '2026-12-01T00:00:00.000Z', false],
    ['nothing attached since an old backup', [withFile('2026-10-01T00:00:00.000Z')], '2026-11-01T00:00:00.000Z', false],
    ['an entry without a save time is not newer', [income(1000, '2026-06-01', { files: [{}] })], '2026-01-01T00:00:00.000Z', false],
    ['an unreadable last time counts as never', [withFile(undefined)], 'gestern', true],
  ];
  for (const [name, entries, last, due] of cases) {
    await t.test(name, async () => {
      const { fullBackupDue } = await import('../../tax/todos.js');
      assert.equal(fullBackupDue(entries, last, now), due);
    });
  }

  t.mock.timers.enable({ apis: ['Date'], now: new Date(2026, 11, 15, 9, 30) });
  const items = todos({ entries: [withFile('2026-12-01T00:00:00.000Z')] });
  assert.deepEqual(keys(items).slice(0, 2), ['record', 'full-backup:2026-12']);
  assert.equal(items[1].soft, true);
  assert.equal(items[1].due, null);
  // The month is in the id, so a tick in December leaves January's reminder open.
  t.mock.timers.setTime(new Date(2027, 0, 3, 9, 30).getTime());
  assert.equal(keys(todos({ entries: [withFile('2026-12-01T00:00:00.000Z')] }))[1], 'full-backup:2027-01');
});
