// The filing judgement of the selected year: income-tax return, resident-tax declaration and
// consumption-tax return, each as a stamped verdict, with the reason lines that explain them.
import { S } from '../foundation/state.js';
import { yc } from '../foundation/store.js';
import { yen } from '../foundation/format.js';
import { deadlines, blueDeadline, invoiceTax } from './deadlines.js';
import { fmtD, fmtDY } from './dates.js';
import { TAXABLE_SALES_LINE, basePeriodSales } from './consumption.js';

const LINE = 200000; // other income up to this amount needs no income-tax return
const BLUE_FOR_TEST = 100000; // the part of a blue deduction that counts for the 200,000-yen test

// Whether the base period's sales make year Y taxable for consumption tax whatever the registration.
export const taxableByBase = (Y) => (basePeriodSales(Y) ?? 0) > TAXABLE_SALES_LINE;

const verdict = (cls, s, v, sub) => ({ cls, s, v, sub });

// The salary situation and the 200,000-yen test.
function salaryTest(q, c, judged) {
  const multi = !q.yearEnd && !!q.multiSal;
  const known = multi && c.subSal != null && c.subSal !== '';
  const sal = known ? Math.max(0, Number(c.subSal) || 0) : null;
  const other = Math.max(judged, 0);
  const sum = known ? sal + other : null;
  const over = multi ? sum == null || sum > LINE : judged > LINE;
  const mustFile = (!q.yearEnd && !multi) || over;
  return { multi, known, sal, other, sum, over, mustFile };
}

// year: the tax year judged, the selected one unless a caller looks at another.
export function judge(t, list, year = S.year) {
  const Y = Number(year);
  const q = S.settings.q || {};
  const c = yc(Y);
  const d = deadlines(Y);
  const P = t.profit;
  const business = c.mode !== 'zatsu';
  const validBlue = c.mode === 'blue' && !!c.applied;
  const blue = Number(c.blue);

  let judged = P;
  let deduction = 0;
  if (validBlue) {
    deduction = P > 0 ? Math.min(P, blue * 10000) : 0;
    judged = P - Math.min(Math.max(P, 0), BLUE_FOR_TEST);
  }

  const st = salaryTest(q, c, judged);
  const { multi, over, mustFile } = st;
  let filing = mustFile || !!q.otherFiling;
  const why = [];

  if (!q.yearEnd && !multi) {
    why.push('給与が2,000万円を超える、または年末調整を受けていない給与があるため、副業の額に関係なく確定申告が必要として判定しています。');
  }
  if (multi && !st.known) {
    why.push('給与が2か所以上の場合は、年末調整をしていない側の給与の年収を「状況」タブで入れると判定できます。入れるまでは「必要」として表示します。');
  } else if (multi && st.sum > LINE) {
    why.push(`年末調整をしていない給与 ${yen(st.sal)} と給与以外の所得 ${yen(st.other)} の合計が ${yen(st.sum)} で、20万円を超えています（国税庁 No.1900）。`);
    if (st.other <= LINE) {
      why.push('ただし、給与の収入の合計から所得控除（雑損控除・医療費控除・寄附金控除・基礎控除を除く）を引いた額が150万円以下で、給与以外の所得が20万円以下なら、申告は不要です。当てはまるかは国税庁 No.1900 で確かめてください。');
    }
  } else if (multi) {
    why.push(`年末調整をしていない給与 ${yen(st.sal)} と給与以外の所得 ${yen(st.other)} の合計が ${yen(st.sum)} で、20万円以下です（所得税の確定申告は不要の範囲）。`);
  }
  if (c.mode === 'blue' && !c.applied) {
    why.push(`青色申告承認申請書を出していないため、この年は白色申告の扱いになります（期限：${fmtDY(blueDeadline(Y, c.kaigyo).date)}）。`);
  } else if (validBlue && P > 0 && blue >= 55) {
    filing = true;
    why.push(`青色申告特別控除${blue}万円は、期限内に確定申告をすることが条件です。控除後の所得は ${yen(P - deduction)} になります。`);
  }
  if (over && !multi) {
    why.push(`給与以外の所得が ${yen(judged)} で、20万円を超えています。`);
  } else if (q.yearEnd && P >= 0) {
    why.push(`給与以外の所得は ${yen(judged)} で、20万円以下です（所得税の確定申告は不要の範囲）。`);
  }
  if (P < 0 && business) {
    filing = true;
    why.push(`事業所得の赤字 ${yen(-P)} は給与と相殺できます。確定申告をすると、給与から引かれた所得税の一部が戻ります${validBlue ? '。青色なら残った赤字を3年間繰り越せます。' : '。'}`);
  }
  if (P < 0 && !business) why.push('雑所得の赤字は給与と相殺できません。');
  if (!mustFile && q.otherFiling) why.push('別の理由で確定申告をするため、20万円以下の副業所得も含めて申告します。');
  if (!filing && P > 0) {
    why.push('住民税には20万円以下の特例がありません。確定申告をしないなら、所得が1円でもあれば住民税の申告が必要です。');
  }
  if (!filing && t.wh > 0) {
    why.push('差し引かれた税があります。確定申告をすると戻ってくる場合があります（申告した場合は20万円以下でも全額を申告）。');
  }

  const recorded = basePeriodSales(Y);
  const baseSales = recorded ?? 0;
  const inv = invoiceTax(list, Y, c, recorded);
  if (!c.invoice && baseSales > TAXABLE_SALES_LINE) {
    why.push(`${Y - 2}年（2年前）の売上が ${yen(baseSales)} で1,000万円を超えているため、インボイス登録に関係なく、${Y}年分の消費税の申告が必要です（記録からの目安）。`);
  }
  if (t.income > TAXABLE_SALES_LINE) {
    why.push(`この年の売上が1,000万円を超えています。${Y + 2}年分は、インボイス登録に関係なく消費税の申告が必要になります。`);
  }
  if (c.invoice) {
    why.push(`インボイス登録をしているため、消費税の申告が別に必要です（${inv.rate.name}で計算すると約 ${yen(inv.tax)}）。`);
    if (inv.note) why.push(inv.note);
  }
  if (filing && q.furusato) {
    why.push('確定申告をするので、ふるさと納税のワンストップ特例は無効になります。寄附金控除も申告に入れてください。');
  }

  let income;
  if (filing) {
    let v = '必要';
    if (validBlue && !mustFile && P > 0) v = '必要（控除を使うため）';
    else if (P < 0 && business && !mustFile) v = '申告で還付の可能性';
    income = verdict('must', '要', v, `${Y + 1}年 ${fmtD(d.fileStart)}〜${fmtD(d.fileEnd)}`);
  } else if (t.wh > 0) {
    income = verdict('opt', '任意', '不要（還付の可能性あり）', `差し引かれた税 ${yen(t.wh)} が戻るかもしれません`);
  } else {
    income = verdict('none', '不要', '不要', '20万円以下の特例の範囲');
  }

  let jumin;
  if (filing) jumin = verdict('inc', '済', '確定申告に含まれる', '別の手続きは不要');
  else if (P > 0) jumin = verdict('must', '要', '必要', `${S.settings.city || '市区町村'}へ ${fmtDY(d.jumin)}まで`);
  else jumin = verdict('none', '不要', '不要', '所得が0円以下');

  let cons;
  if (c.invoice) cons = verdict('must', '要', '必要', `${fmtDY(d.consumption)}まで・目安 ${yen(inv.tax)}`);
  else if (baseSales > TAXABLE_SALES_LINE) cons = verdict('must', '要', '必要（課税事業者）', `${Y - 2}年の売上が1,000万円を超えているため`);
  else if (recorded !== null) cons = verdict('none', '不要', '不要', `インボイス未登録・${Y - 2}年の売上が1,000万円以下`);
  else cons = verdict('none', '不要', '不要', `インボイス未登録（${Y - 2}年の売上が1,000万円以下なら）`);

  return { income, jumin, cons, filing, mustFile, why, deduction, judged, inv };
}
