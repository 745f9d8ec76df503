import test from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { yearEntries, totals } from '../../model/totals.js';
import { judge } from '../../tax/judge.js';
import { setState, income, profitOf } from '../../testing/tax-fixture.js';

const vd = (cls, s, v, sub) => ({ cls, s, v, sub });
const INC_NONE = vd('none', '不要', '不要', '20万円以下の特例の範囲');
const INC_MUST = vd('must', '要', '必要', '2027年 2月16日〜3月15日');
const JUMIN_INC = vd('inc', '済', '確定申告に含まれる', '別の手続きは不要');
const JUMIN_MUST = vd('must', '要', '必要', '市区町村へ 2027年3月15日まで');
const JUMIN_NONE = vd('none', '不要', '不要', '所得が0円以下');
const CONS_NONE = vd('none', '不要', '不要', 'インボイス未登録（2024年の売上が1,000万円以下なら）');

const L8 = (a) => `給与以外の所得が ${a} で、20万円を超えています。`;
const L9 = (a) => `給与以外の所得は ${a} で、20万円以下です（所得税の確定申告は不要の範囲）。`;
const L13 = '住民税には20万円以下の特例がありません。確定申告をしないなら、所得が1円でもあれば住民税の申告が必要です。';
const L14 = '差し引かれた税があります。確定申告をすると戻ってくる場合があります（申告した場合は20万円以下でも全額を申告）。';
const L12 = '別の理由で確定申告をするため、20万円以下の副業所得も含めて申告します。';
const L18 = '確定申告をするので、ふるさと納税のワンストップ特例は無効になります。寄附金控除も申告に入れてください。';

const blue = (more) => ({ 2026: { mode: 'blue', applied: true, blue: 65, ...more } });
const multi = { yearEnd: false, multiSal: true };

// Sets the state, totals the stored entries of the selected year and judges them, as the render cycle does.
function run({ profit = 0, entries = [], ...state }) {
  setState(state);
  S.entries = [...profitOf(profit), ...entries];
  const list = yearEntries(S.year);
  return judge(totals(list), list);
}

const scenarios = [
  {
    name: 'profit exactly 200,000 is not over the line',
    in: { profit: 200000 },
    want: { income: INC_NONE, jumin: JUMIN_MUST, cons: CONS_NONE, judged: 200000, deduction: 0, filing: false, mustFile: false,
      why: [L9('200,000円'), L13] },
  },
  {
    name: 'profit 200,001 needs a return',
    in: { profit: 200001 },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 200001, deduction: 0, filing: true, mustFile: true,
      why: [L8('200,001円')] },
  },
  {
    name: 'withheld tax makes the return optional',
    in: { profit: 0, entries: [income(150000, '2026-03-01', { withholding: 10210 })] },
    want: { income: vd('opt', '任意', '不要（還付の可能性あり）', '差し引かれた税 10,210円 が戻るかもしれません'), jumin: JUMIN_MUST, cons: CONS_NONE,
      judged: 150000, deduction: 0, filing: false, mustFile: false, why: [L9('150,000円'), L13, L14] },
  },
  {
    name: 'blue 65: only 100,000 counts for the test, filing for the deduction',
    in: { profit: 250000, years: blue() },
    want: { income: vd('must', '要', '必要（控除を使うため）', '2027年 2月16日〜3月15日'), jumin: JUMIN_INC, cons: CONS_NONE,
      judged: 150000, deduction: 250000, filing: true, mustFile: false,
      why: ['青色申告特別控除65万円は、期限内に確定申告をすることが条件です。控除後の所得は 0円 になります。', L9('150,000円')] },
  },
  {
    name: 'blue 10 under the line: no return, resident-tax declaration',
    in: { profit: 250000, years: blue({ blue: 10 }) },
    want: { income: INC_NONE, jumin: JUMIN_MUST, cons: CONS_NONE, judged: 150000, deduction: 100000, filing: false, mustFile: false,
      why: [L9('150,000円'), L13] },
  },
  {
    name: 'blue 10 over the line',
    in: { profit: 350000, years: blue({ blue: 10 }) },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 250000, deduction: 100000, filing: true, mustFile: true,
      why: [L8('250,000円')] },
  },
  {
    name: 'blue without the application counts as white and names the application deadline',
    in: { profit: 150000, years: blue({ applied: false, kaigyo: '2026-05-10' }) },
    want: { income: INC_NONE, jumin: JUMIN_MUST, cons: CONS_NONE, judged: 150000, deduction: 0, filing: false, mustFile: false,
      why: ['青色申告承認申請書を出していないため、この年は白色申告の扱いになります（期限：2026年7月10日）。', L9('150,000円'), L13] },
  },
  {
    name: 'two salaries without the unadjusted salary',
    in: { profit: 50000, q: multi },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 50000, deduction: 0, filing: true, mustFile: true,
      why: ['給与が2か所以上の場合は、年末調整をしていない側の給与の年収を「状況」タブで入れると判定できます。入れるまでは「必要」として表示します。'] },
  },
  {
    name: 'two salaries, sum 190,000',
    in: { profit: 40000, q: multi, years: { 2026: { subSal: 150000 } } },
    want: { income: INC_NONE, jumin: JUMIN_MUST, cons: CONS_NONE, judged: 40000, deduction: 0, filing: false, mustFile: false,
      why: ['年末調整をしていない給与 150,000円 と給与以外の所得 40,000円 の合計が 190,000円 で、20万円以下です（所得税の確定申告は不要の範囲）。', L13] },
  },
  {
    name: 'two salaries, sum 210,000',
    in: { profit: 60000, q: multi, years: { 2026: { subSal: 150000 } } },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 60000, deduction: 0, filing: true, mustFile: true,
      why: ['年末調整をしていない給与 150,000円 と給与以外の所得 60,000円 の合計が 210,000円 で、20万円を超えています（国税庁 No.1900）。',
        'ただし、給与の収入の合計から所得控除（雑損控除・医療費控除・寄附金控除・基礎控除を除く）を引いた額が150万円以下で、給与以外の所得が20万円以下なら、申告は不要です。当てはまるかは国税庁 No.1900 で確かめてください。'] },
  },
  {
    name: 'two salaries, a salary that is no number counts as 0 and other income over the line drops the proviso',
    in: { profit: 250000, q: multi, years: { 2026: { subSal: 'x' } } },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 250000, deduction: 0, filing: true, mustFile: true,
      why: ['年末調整をしていない給与 0円 と給与以外の所得 250,000円 の合計が 250,000円 で、20万円を超えています（国税庁 No.1900）。'] },
  },
  {
    name: 'no year-end adjustment and one salary: return whatever the profit',
    in: { profit: 0, q: { yearEnd: false } },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 0, deduction: 0, filing: true, mustFile: true,
      why: ['給与が2,000万円を超える、または年末調整を受けていない給与があるため、副業の額に関係なく確定申告が必要として判定しています。'] },
  },
  {
    name: 'white loss: a return for the refund',
    in: { profit: -100000, years: { 2026: { mode: 'white' } } },
    want: { income: vd('must', '要', '申告で還付の可能性', '2027年 2月16日〜3月15日'), jumin: JUMIN_INC, cons: CONS_NONE,
      judged: -100000, deduction: 0, filing: true, mustFile: false,
      why: ['事業所得の赤字 100,000円 は給与と相殺できます。確定申告をすると、給与から引かれた所得税の一部が戻ります。'] },
  },
  {
    name: 'blue loss: the loss can be carried forward',
    in: { profit: -100000, years: blue() },
    want: { income: vd('must', '要', '申告で還付の可能性', '2027年 2月16日〜3月15日'), jumin: JUMIN_INC, cons: CONS_NONE,
      judged: -100000, deduction: 0, filing: true, mustFile: false,
      why: ['事業所得の赤字 100,000円 は給与と相殺できます。確定申告をすると、給与から引かれた所得税の一部が戻ります。青色なら残った赤字を3年間繰り越せます。'] },
  },
  {
    name: 'miscellaneous loss: no offset, no return',
    in: { profit: -100000 },
    want: { income: INC_NONE, jumin: JUMIN_NONE, cons: CONS_NONE, judged: -100000, deduction: 0, filing: false, mustFile: false,
      why: ['雑所得の赤字は給与と相殺できません。'] },
  },
  {
    name: 'filing for another reason',
    in: { profit: 50000, q: { otherFiling: true } },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 50000, deduction: 0, filing: true, mustFile: false,
      why: [L9('50,000円'), L12] },
  },
  {
    name: 'filing for another reason with the one-stop exception',
    in: { profit: 50000, q: { otherFiling: true, furusato: true } },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 50000, deduction: 0, filing: true, mustFile: false,
      why: [L9('50,000円'), L12, L18] },
  },
  {
    name: 'invoice registration',
    in: { profit: 550000, years: { 2026: { invoice: true } } },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: vd('must', '要', '必要', '2027年3月31日まで・目安 10,000円'),
      judged: 550000, deduction: 0, filing: true, mustFile: true,
      why: [L8('550,000円'), 'インボイス登録をしているため、消費税の申告が別に必要です（2割特例で計算すると約 10,000円）。',
        '2割特例は、2024年（基準期間）の売上が1,000万円以下だったものとして計算しています（2024年の記録がないため）。'] },
  },
  {
    name: 'base-period sales over 10 million',
    in: { profit: 0, entries: [income(10000001, '2024-05-01')] },
    want: { income: INC_NONE, jumin: JUMIN_NONE, cons: vd('must', '要', '必要（課税事業者）', '2024年の売上が1,000万円を超えているため'),
      judged: 0, deduction: 0, filing: false, mustFile: false,
      why: [L9('0円'), '2024年（2年前）の売上が 10,000,001円 で1,000万円を超えているため、インボイス登録に関係なく、2026年分の消費税の申告が必要です（記録からの目安）。'] },
  },
  {
    name: 'base-period sales of exactly 10 million',
    in: { profit: 0, entries: [income(10000000, '2024-05-01')] },
    want: { income: INC_NONE, jumin: JUMIN_NONE, cons: vd('none', '不要', '不要', 'インボイス未登録・2024年の売上が1,000万円以下'),
      judged: 0, deduction: 0, filing: false, mustFile: false, why: [L9('0円')] },
  },
  {
    name: 'sales of the year over 10 million point two years ahead',
    in: { profit: 10000001 },
    want: { income: INC_MUST, jumin: JUMIN_INC, cons: CONS_NONE, judged: 10000001, deduction: 0, filing: true, mustFile: true,
      why: [L8('10,000,001円'), 'この年の売上が1,000万円を超えています。2028年分は、インボイス登録に関係なく消費税の申告が必要になります。'] },
  },
  {
    name: 'tax year 2025: Sunday deadlines move to Monday, the municipality is named',
    in: { year: 2025, profit: 1000, city: '横浜市' },
    want: { income: INC_NONE, jumin: vd('must', '要', '必要', '横浜市へ 2026年3月16日まで'),
      cons: vd('none', '不要', '不要', 'インボイス未登録（2023年の売上が1,000万円以下なら）'),
      judged: 1000, deduction: 0, filing: false, mustFile: false, why: [L9('1,000円'), L13] },
  },
];

test('judge over the scenarios', async (t) => {
  for (const s of scenarios) {
    await t.test(s.name, () => {
      const j = run(s.in);
      const { income: inc, jumin, cons, judged, deduction, filing, mustFile, why } = j;
      assert.deepEqual({ income: inc, jumin, cons, judged, deduction, filing, mustFile, why }, s.want);
    });
  }
});

test('judge: the 2025 filing period and the 2029 start read from the deadlines', () => {
  assert.equal(run({ year: 2025, profit: 200001, entries: profitOf(200001, 2025) }).income.sub, '2026年 2月16日〜3月16日');
  assert.equal(run({ year: 2029, profit: 0, entries: profitOf(200001, 2029) }).income.sub, '2030年 2月18日〜3月15日');
  assert.equal(run({ year: 2028, profit: 0, years: { 2028: { invoice: true } } }).cons.sub, '2029年4月2日まで・目安 0円');
});

test('judge carries the invoice estimate of the list, with its rate only when registered', () => {
  assert.deepEqual(run({ profit: 550000 }).inv, { base: 0, tax: 0 });
  const inv = run({ profit: 1000000, years: { 2026: { invoice: true, invoiceFrom: '2026-07-01' } }, entries: [income(1000000, '2026-09-01')] }).inv;
  assert.deepEqual(inv, {
    base: 1000000, tax: 18100, rate: { r: 0.2, name: '2割特例' },
    note: '2割特例は、2024年（基準期間）の売上が1,000万円以下だったものとして計算しています（2024年の記録がないため）。',
    reason: '2割特例は、2024年（基準期間）の売上が1,000万円以下だったものとして計算しています（2024年の記録がないため）。',
    notice: null,
  });
});

test('judge does not change the page state', () => {
  run({ profit: 300000, years: blue() });
  const before = JSON.stringify(S);
  const list = yearEntries(S.year);
  judge(totals(list), list);
  assert.equal(JSON.stringify(S), before);
});

test('meter scale: at least 300,000 yen, 15 % room above the judged amount, 50,000-yen steps', async () => {
  const { meterMax } = await import('../../screens/judge.js');
  const cases = [[150000, 300000], [200000, 300000], [260869, 300000], [260870, 350000], [300000, 350000], [1000000, 1150000], [-50000, 300000]];
  for (const [judged, max] of cases) assert.equal(meterMax(judged), max, String(judged));
});
