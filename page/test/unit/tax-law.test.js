import { test } from 'node:test';
import assert from 'node:assert/strict';
import { invoiceFigures, invoiceAdvice } from '../../tax/invoice-advice.js';
import { kyuyoKojo, kiso, incomeTax, KYUYO_KOJO, KISO } from '../../tax/estimate.js';
import { yoteiNozei } from '../../tax/yotei.js';
import { buildTodos, upcomingDeadlines } from '../../tax/todos.js';
import { fmtDY } from '../../tax/dates.js';
import { consumptionBasis, consumptionRate, SPECIAL_RATES } from '../../tax/consumption.js';
import { BLUE_DEDUCTION } from '../../tax/deadlines.js';
import { yearEntries, totals } from '../../model/totals.js';
import { judge } from '../../tax/judge.js';
import { S } from '../../foundation/state.js';
import { setState, income } from '../../testing/tax-fixture.js';

const B2B = { source: '制作・コンサルの報酬' };

test('invoice advice: the customer loses the share of the month the business income is dated in', () => {
  setState();
  // 110,000 yen hold 10,000 yen of tax, so the loss reads as the lost share.
  const cases = [
    [['2025-06-01'], 2000, '（経過措置で80%は控除できる期間）'],
    [['2026-09-30'], 2000, '（経過措置で、2026年9月までは80%、10月からは70%を控除できる期間）'],
    [['2026-10-01'], 3000, '（経過措置で、2026年9月までは80%、10月からは70%を控除できる期間）'],
    [['2026-03-01', '2026-11-30'], 5000, '（経過措置で、2026年9月までは80%、10月からは70%を控除できる期間）'],
    [['2027-12-31'], 3000, '（経過措置で70%は控除できる期間）'],
    [['2028-09-30'], 3000, '（経過措置で、2028年9月までは70%、10月からは50%を控除できる期間）'],
    [['2028-10-01'], 5000, '（経過措置で、2028年9月までは70%、10月からは50%を控除できる期間）'],
    [['2029-01-01'], 5000, '（経過措置で50%は控除できる期間）'],
    [['2030-09-30'], 5000, '（経過措置で、2030年9月までは50%、10月からは30%を控除できる期間）'],
    [['2030-10-01'], 7000, '（経過措置で、2030年9月までは50%、10月からは30%を控除できる期間）'],
    [['2031-09-30'], 7000, '（経過措置で、2031年9月までは30%を控除でき、10月からは控除できない期間）'],
    [['2031-10-01'], 10000, '（経過措置で、2031年9月までは30%を控除でき、10月からは控除できない期間）'],
    [['2032-05-01'], 10000, '（経過措置は終わり、取引先は控除できません）'],
    // Before the invoice system a purchase from anyone was deductible in full.
    [['2023-09-30'], 0, '（経過措置で、2023年9月までは100%、10月からは80%を控除できる期間）'],
    [['2023-10-01'], 2000, '（経過措置で、2023年9月までは100%、10月からは80%を控除できる期間）'],
  ];
  for (const [dates, loss, text] of cases) {
    const Y = Number(dates[0].slice(0, 4));
    const f = invoiceFigures(dates.map((d) => income(110000, d, B2B)), Y);
    assert.equal(f.noRegRisk, loss, dates.join(' '));
    assert.equal(f.deductibleText, text, dates.join(' '));
    assert.equal(f.b2b, 110000 * dates.length);
  }
  // Consumer income never counts in the customer's loss; the advice's line carries the text.
  const list = [income(110000, '2026-11-01', B2B), income(550000, '2026-02-01')];
  assert.equal(invoiceFigures(list, 2026).noRegRisk, 3000);
  assert.match(invoiceAdvice(list, 2026, false, null).lines[0], /年 3,000円 ほど（経過措置で、2026年9月までは80%、10月からは70%を控除できる期間）。$/);
});

test('salary income deduction and basic deduction at the borders of 2027 and 2028', () => {
  const kyuyo = [
    [1900000, 2027, 740000], [2000000, 2027, 740000], [2200000, 2027, 740000], [2300000, 2027, 770000],
    [1900000, 2028, 690000], [2000000, 2028, 690000], [2033333, 2028, 690000], [2100000, 2028, 710000],
    [600000, 2028, 600000], [4000000, 2028, 1240000],
  ];
  for (const [sal, y, want] of kyuyo) assert.equal(kyuyoKojo(sal, y), want, `kyuyo ${sal} ${y}`);
  const basic = [
    [1320000, 2027, 1040000], [1320001, 2027, 1040000], [4890000, 2027, 1040000], [4890001, 2027, 670000],
    [6550000, 2027, 670000], [6550001, 2027, 620000], [23500000, 2027, 620000], [23500001, 2027, 480000],
    [1320000, 2028, 990000], [1320001, 2028, 620000], [4890000, 2028, 620000], [4890001, 2028, 620000],
    [6550000, 2028, 620000], [6550001, 2028, 620000], [23500000, 2028, 620000], [23500001, 2028, 480000],
    [24000001, 2028, 320000], [24500001, 2028, 160000], [25000001, 2028, 0],
    [1320000, 2040, 990000],
  ];
  for (const [total, y, want] of basic) assert.equal(kiso(total, y), want, `kiso ${total} ${y}`);
});

test('every dated table runs without gaps or overlaps and names its days as dates', () => {
  for (const [name, table] of Object.entries({ KYUYO_KOJO, KISO, BLUE_DEDUCTION, SPECIAL_RATES })) {
    table.forEach((r, i) => {
      assert.match(r.from, /^\d{4}-\d{2}-\d{2}$/, name);
      assert.match(r.to, /^\d{4}-\d{2}-\d{2}$/, name);
      assert.ok(r.from <= r.to, name);
      if (i > 0) {
        const next = new Date(`${table[i - 1].to}T00:00:00Z`);
        next.setUTCDate(next.getUTCDate() + 1);
        assert.equal(r.from, next.toISOString().slice(0, 10), `${name} row ${i}`);
      }
    });
  }
});

test('2割特例 and 3割特例 only while the base-period sales are 10,000,000 yen or less', () => {
  const cases = [
    // year, base-period sales, rate, name, special
    [2026, 9999999, 0.2, '2割特例', true],
    [2026, 10000000, 0.2, '2割特例', true],
    [2026, 10000001, 0.5, '簡易課税（サービス業）', false],
    [2027, 9999999, 0.3, '3割特例', true],
    [2028, 10000001, 0.5, '簡易課税（サービス業）', false],
    [2029, 0, 0.5, '簡易課税（サービス業）', false],
    [2026, null, 0.2, '2割特例', true],
  ];
  for (const [y, sales, r, name, special] of cases) {
    const b = consumptionBasis(y, sales);
    assert.deepEqual([b.rate.r, b.rate.name, b.special], [r, name, special], `${y} ${sales}`);
  }
  assert.equal(consumptionBasis(2026, 9999999).note, null);
  assert.equal(consumptionBasis(2027, null).note, '3割特例は、2025年（基準期間）の売上が1,000万円以下だったものとして計算しています（2025年の記録がないため）。');
  assert.match(consumptionBasis(2026, 10000001).note, /^2024年（基準期間）の売上が 10,000,001円 で1,000万円を超えているため、2割特例は使えません。簡易課税（サービス業）で計算した目安です。簡易課税を使うには、.*「消費税簡易課税制度選択届出書」/);
  assert.match(consumptionBasis(2029, null).note, /「消費税簡易課税制度選択届出書」/);
  // Without the base period the year's rate is the special one the law sets for it.
  assert.deepEqual([2023, 2026, 2027, 2028, 2029].map((y) => consumptionRate(y).name), ['2割特例', '2割特例', '3割特例', '3割特例', '簡易課税（サービス業）']);
});

test('the judgement estimates a registered year from the base period it has on record', () => {
  const run = (baseSales) => {
    setState({ years: { 2026: { invoice: true } } });
    S.entries = [income(baseSales, '2024-05-01'), income(1100000, '2026-05-01')];
    const list = yearEntries(2026);
    const t = totals(list);
    return judge(t, list);
  };
  const low = run(9999999);
  assert.equal(low.inv.tax, 20000);
  assert.equal(low.inv.rate.name, '2割特例');
  assert.equal(low.why.some((l) => l.includes('基準期間')), false);
  const high = run(10000001);
  assert.equal(high.inv.tax, 50000);
  assert.equal(high.cons.sub, '2027年3月31日まで・目安 50,000円');
  assert.match(high.why.at(-1), /^2024年（基準期間）の売上が 10,000,001円 で1,000万円を超えているため、2割特例は使えません。/);
});

test('予定納税: two payments in the year after a filed return whose base is 150,000 yen or more', async (t) => {
  const sal = 4000000;
  const side = 2000000;
  const added = incomeTax(sal, side, 2026) - incomeTax(sal, 0, 2026);
  await t.test('the line and the thirds, down to 100 yen', () => {
    assert.equal(yoteiNozei({ sal, side, wh: added - 149999, y: 2026 }).due, false);
    const r = yoteiNozei({ sal, side, wh: added - 150000, y: 2026 });
    assert.deepEqual([r.base, r.due, r.amount], [150000, true, 50000]);
    assert.equal(yoteiNozei({ sal, side, wh: added - 150299, y: 2026 }).amount, 50000);
    assert.equal(yoteiNozei({ sal, side, wh: added - 150300, y: 2026 }).amount, 50100);
    // 31 July 2027 is a Saturday, 30 November 2027 a Tuesday; 31 July 2028 a Monday.
    assert.deepEqual(r.payments.map((p) => fmtDY(p.date)), ['2027年8月2日', '2027年11月30日']);
    assert.deepEqual(yoteiNozei({ sal, side, y: 2027 }).payments.map((p) => fmtDY(p.date)), ['2028年7月31日', '2028年11月30日']);
  });

  // A white business in 2026 with a profit of 2,000,000 and withholding set to leave the base at `base`.
  const todos2027 = (base, { filed = true, mode = 'white', salary = sal } = {}) => {
    setState({ year: 2027, years: { 2026: { mode } }, done: filed ? { '2026:file': true } : {} });
    S.settings.plan.salary = salary;
    S.entries = [income(side, '2026-06-01', { withholding: added - base })];
    const list = yearEntries(2027);
    const tt = totals(list);
    return buildTodos(tt, judge(tt, list));
  };
  const yotei = (items) => items.filter((x) => x.id.includes(':yotei-'));
  await t.test('to-dos of the next year', () => {
    assert.deepEqual(yotei(todos2027(149999)), []);
    const items = yotei(todos2027(150000));
    assert.deepEqual(items.map((x) => [x.id, x.title, x.due, x.soft, x.phase]), [
      ['2027:yotei-1', '予定納税の第1期分（約 50,000円）を納める', '2027年8月2日まで', false, 'year'],
      ['2027:yotei-2', '予定納税の第2期分（約 50,000円）を納める', '2027年11月30日まで', false, 'year'],
    ]);
    assert.match(items[0].det, /^2026年分の申告から見積もった予定納税基準額は約 150,000円 で、15万円以上です。.*「切り替え判断」タブの本業の年収.*税務署から届く「予定納税額の通知書」/);
    assert.match(yotei(todos2027(150000, { salary: null }))[0].det, /本業の年収を400万円と仮定した概算/);
  });
  await t.test('nothing without the filed return or for miscellaneous income', () => {
    assert.deepEqual(yotei(todos2027(500000, { filed: false })), []);
    assert.deepEqual(yotei(todos2027(500000, { mode: 'zatsu' })), []);
  });
  await t.test('reminded like the other deadlines', (tt) => {
    tt.mock.timers.enable({ apis: ['Date'], now: new Date(2027, 6, 10, 9).getTime() });
    try {
      todos2027(150000);
      const up = upcomingDeadlines();
      assert.deepEqual(up.map((x) => [x.title, x.days, x.year]), [['予定納税の第1期分（約 50,000円）を納める', 23, 2027]]);
    } finally {
      tt.mock.timers.reset();
    }
  });
});

test('the chart note names the steps of the basic deduction of the year shown', async () => {
  const { chartNote } = await import('../../screens/plan.js');
  assert.match(chartNote(2026), /所得の合計が489万円を超えると基礎控除が104万円から67万円に、655万円を超えると62万円に下がるため（2026年分）/);
  assert.match(chartNote(2028), /所得の合計が132万円を超えると基礎控除が99万円から62万円に下がるため（2028年分）/);
  assert.match(chartNote(2025), /132万円を超えると基礎控除が95万円から88万円に、336万円を超えると68万円に、489万円を超えると63万円に、655万円を超えると58万円に/);
  assert.equal(chartNote(2024), '本業の年収から、所得税・復興特別所得税・住民税を概算しています（社会保険料は年収の15%と仮定）。');
});

test('the consumption-tax to-do names why a special rate is barred and what 簡易課税 needs', () => {
  const det = (y, entries = []) => {
    setState({ year: y, years: { [y]: { invoice: true } } });
    S.entries = entries;
    const list = yearEntries(y);
    const tt = totals(list);
    return buildTodos(tt, judge(tt, list)).find((x) => x.id.endsWith(':consumption')).det;
  };
  assert.equal(det(2026, [income(9999999, '2024-05-01')]), 'インボイス登録中は所得の額に関係なく必要です。2割特例を使うと計算が簡単です。');
  assert.equal(det(2027, [income(10000001, '2025-05-01')]), 'インボイス登録中は所得の額に関係なく必要です。簡易課税（サービス業）を使うと計算が簡単です。'
    + '2025年（基準期間）の売上が 10,000,001円 で1,000万円を超えているため、3割特例は使えません。'
    + '簡易課税を使うには、原則としてその年が始まる前に「消費税簡易課税制度選択届出書」を出しておく必要があります。');
  assert.match(det(2029), /^インボイス登録中は所得の額に関係なく必要です。簡易課税（サービス業）を使うと計算が簡単です。簡易課税を使うには、/);
});
