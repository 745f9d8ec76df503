// Whether to register as a qualified-invoice issuer: the year's income by customer type, the
// consumption tax a registration brings and what not registering costs a business customer.
import { yen } from '../foundation/format.js';
import { srcType, SRC_TYPES } from '../model/vocab.js';
import { consumptionRate } from './deadlines.js';

// Share of the output tax a business customer cannot deduct from an unregistered seller, by the
// last tax year it applies to (the transitional measure runs out in steps).
const NO_DEDUCTION_SHARE = [
  { until: 2028, share: 0.3 },
  { until: 2030, share: 0.5 },
  { until: 2031, share: 0.7 },
  { until: Infinity, share: 1 },
];

export const INVOICE_NOTE = '売上の合計が1,000万円を超えた年の2年後は、登録に関係なく消費税の申告が必要になります。';

// Income of the whole year by type; overseas income carries no Japanese consumption tax.
export function salesByType(list) {
  const sum = { b2b: 0, consumer: 0 };
  for (const e of list) {
    if (e.kind !== 'income') continue;
    const type = srcType(e.source);
    if (Object.hasOwn(sum, type)) sum[type] += Number(e.amount) || 0;
  }
  return sum;
}

export function invoiceFigures(list, Y) {
  const { b2b, consumer: dc } = salesByType(list);
  const { r, name } = consumptionRate(Y);
  const { share } = NO_DEDUCTION_SHARE.find((x) => Number(Y) <= x.until);
  return {
    b2b,
    dc,
    rateName: name,
    regCost: Math.floor((((dc + b2b) * 10) / 110) * r),
    noRegRisk: Math.floor(((b2b * 10) / 110) * share),
    deductible: Math.round((1 - share) * 100),
  };
}

// Advice for the year: { headline, lines, note }.
export function invoiceAdvice(list, Y, b2bAsk) {
  const f = invoiceFigures(list, Y);
  const regLine = `国内の個人向け売上 ${yen(f.dc)} にも消費税の申告と納付（${f.rateName}で約 ${yen(f.regCost)}）が発生します。`;
  let a;
  if (f.b2b === 0 && !b2bAsk) {
    a = {
      headline: '試算上、登録による負担のほうが大きい状態です',
      lines: [
        `売上が海外の運営会社や個人向けで、登録番号を必要とする相手が見当たりません。登録した場合は、${regLine}`,
        '会社から仕事を受けるようになったら、ここで比べ直せます。登録する前に、税務署か税理士に確認してください。',
      ],
    };
  } else if (b2bAsk && f.b2b > 0) {
    a = {
      headline: '登録した場合と、しない場合を比べる段階です',
      lines: [
        `登録した場合の消費税の目安は年 ${yen(f.regCost)}（${f.rateName}）。登録しない場合、取引先が控除できなくなる消費税は年 ${yen(f.noRegRisk)} ほどで、値下げや取引見直しを求められる可能性があります。`,
        `2つの差は年 ${yen(Math.abs(f.regCost - f.noRegRisk))} です。登録すると2年間は免税に戻れない場合があります。決める前に、税務署か税理士に確認してください。`,
      ],
    };
  } else if (f.b2b > 0) {
    a = {
      headline: '試算上、今は登録しない場合の影響が小さい状態です',
      lines: [
        `会社向けの売上 ${yen(f.b2b)} がありますが、登録を求められていません。登録しない場合に取引先が控除できなくなる消費税は年 ${yen(f.noRegRisk)} ほど（経過措置で${f.deductible}%は控除できる期間）。`,
        '取引先から求められたときに、上の数字で比べ直せます。',
      ],
    };
  } else {
    // Asked for a number, yet no income of the year comes from a source marked as a business
    // customer: the comparison would be empty, so first point at the source types.
    a = {
      headline: '登録を求められていますが、この年は会社向けの売上が見当たりません',
      lines: [
        `上の表で、登録を求めている取引先からの収入の収益元が「${SRC_TYPES.b2b}」になっているかを確かめてください。まだ売上を記録していない取引先なら、記録すると比べられます。`,
        `会社向けの売上が入ると、登録した場合と、しない場合の消費税をここで比べられます。今の記録のまま登録すると、${regLine}`,
        '決める前に、税務署か税理士に確認してください。',
      ],
    };
  }
  return { ...a, note: INVOICE_NOTE };
}
