// Whether to register as a qualified-invoice issuer: the year's income by customer type, the
// consumption tax a registration brings and what not registering costs a business customer.
import { yen } from '../foundation/format.js';
import { srcType, SRC_TYPES } from '../model/vocab.js';
import { INVOICE_TRANSITION, deductibleShareOn } from './invoice-transition.js';
import { consumptionBasis, basePeriodSales } from './consumption.js';

// Share a business customer may deduct on a date: all of it before the invoice system began.
const deductibleOn = (date) => (date < INVOICE_TRANSITION[0].from ? 1 : deductibleShareOn(date));

const pad2 = (n) => String(n).padStart(2, '0');
const monthEnd = (Y, m) => `${Y}-${pad2(m)}-${pad2(new Date(Y, m, 0).getDate())}`;

// The months of year Y joined into periods of one deductible share, each with its business income:
// [{ from, to, deductible, b2b }]. An entry dated outside the year counts in the last period.
export function deductiblePeriods(list, Y) {
  const y = Number(Y);
  const periods = [];
  const ofMonth = [];
  for (let m = 1; m <= 12; m++) {
    const from = `${y}-${pad2(m)}-01`;
    const deductible = deductibleOn(from);
    let p = periods.at(-1);
    if (!p || p.deductible !== deductible) periods.push((p = { from, to: '', deductible, b2b: 0 }));
    p.to = monthEnd(y, m);
    ofMonth.push(p);
  }
  for (const e of list) {
    if (e.kind !== 'income' || srcType(e.source) !== 'b2b') continue;
    const d = String(e.date ?? '');
    const m = d.startsWith(`${y}-`) ? Number(d.slice(5, 7)) : 0;
    (ofMonth[m - 1] || periods.at(-1)).b2b += Number(e.amount) || 0;
  }
  return periods;
}

// The share the customer cannot deduct, as the decimal it is (1 − 0.7 in doubles is not 0.3).
const lostShare = (deductible) => Math.round((1 - deductible) * 100) / 100;
const pct = (deductible) => Math.round(deductible * 100);
const monthOf = (date) => Number(date.slice(5, 7));

// "（経過措置で…）": what the customer may deduct in the year, naming each period when it changes.
function deductibleText(periods) {
  if (periods.length === 1) {
    const p = pct(periods[0].deductible);
    return p === 0 ? '（経過措置は終わり、取引先は控除できません）' : `（経過措置で${p}%は控除できる期間）`;
  }
  const parts = periods.map((p, i) => {
    const when = i === 0 ? `${p.to.slice(0, 4)}年${monthOf(p.to)}月までは` : `${monthOf(p.from)}月からは`;
    return pct(p.deductible) === 0 ? `${when}控除できない` : `${when}${pct(p.deductible)}%${i === periods.length - 1 ? 'を控除できる' : ''}`;
  });
  const last = periods.at(-1);
  return pct(last.deductible) === 0
    ? `（経過措置で、${parts.slice(0, -1).join('、')}を控除でき、${parts.at(-1)}期間）`
    : `（経過措置で、${parts.join('、')}期間）`;
}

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

// baseSales: the base period's sales, or null when that year is not recorded.
export function invoiceFigures(list, Y, baseSales = null) {
  const { b2b, consumer: dc } = salesByType(list);
  const { rate: { r, name }, note } = consumptionBasis(Y, baseSales);
  const periods = deductiblePeriods(list, Y);
  // Month by month: each period's business income at the share its months cannot deduct.
  let lost = 0;
  for (const p of periods) lost += ((p.b2b * 10) / 110) * lostShare(p.deductible);
  return {
    b2b,
    dc,
    rateName: name,
    rateNote: note,
    regCost: Math.floor((((dc + b2b) * 10) / 110) * r),
    noRegRisk: Math.floor(lost),
    deductible: pct(periods.at(-1).deductible),
    periods: periods.map((p) => ({ ...p, deductible: pct(p.deductible) })),
    deductibleText: deductibleText(periods),
  };
}

// Advice for the year: { headline, lines, note }.
export function invoiceAdvice(list, Y, b2bAsk, baseSales = basePeriodSales(Y)) {
  const f = invoiceFigures(list, Y, baseSales);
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
        `会社向けの売上 ${yen(f.b2b)} がありますが、登録を求められていません。登録しない場合に取引先が控除できなくなる消費税は年 ${yen(f.noRegRisk)} ほど${f.deductibleText}。`,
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
  if (f.rateNote) a.lines.push(f.rateNote);
  return { ...a, note: INVOICE_NOTE };
}
