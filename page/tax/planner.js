// The filing-mode planner: business-likeness, the projected profit, the extra tax per mode with the
// blue return's saving, the recommendation and the three-way comparison. Advice only: nothing here
// changes a setting.
import { S } from '../foundation/state.js';
import { yc } from '../foundation/store.js';
import { yen, todayStr } from '../foundation/format.js';
import { sideTax } from './estimate.js';
import { blueDeadline } from './deadlines.js';
import { passed, fmtDY } from './dates.js';
import { modeWarnings, switchDeadlines } from './plan-dates.js';
import { invoiceAdvice } from './invoice-advice.js';

export const EVAL = [
  { key: 'books', text: '取引を帳簿に記録し、証拠書類を保存している', help: 'この帳簿に記録していれば「はい」。これがないと原則として雑所得です。' },
  { key: 'cont', text: '単発ではなく、継続して売上を得る計画がある', help: '新作の公開や継続販売、定期的な受注など。' },
  { key: 'self', text: '自分で企画・制作・販売や受注をしている', help: '自分の判断と責任で、繰り返し行っている。' },
  { key: 'acct', text: '事業用の口座やカードを分けている', help: '私用とお金の流れを分けると、事業としての実態を示しやすくなります。' },
  { key: 'profit', text: '利益が出ている、または出す見込みがある', help: '赤字が何年も続くと、趣味に近いと見られやすくなります。' },
  { key: 'big', text: '副業の収入（売上）が年300万円を超える見込み', help: '超えると、帳簿がなくても事業所得と判断される余地があります。' },
];

const LEVEL_NO_BOOKS = { lv: 'lo', name: '低い', text: '帳簿の記録と証拠書類の保存がまだなので、開業届を出しても雑所得とされる可能性が高い状態です。まずこの帳簿に記録を続けてください。' };
// By the number of yes answers other than `books`, highest first.
const LEVELS = [
  { min: 3, lv: 'hi', name: '高い', text: '事業所得として説明しやすい状態です。青色申告の効果を受けやすくなります。' },
  { min: 2, lv: 'mid', name: 'ふつう', text: '帳簿はあるので事業所得として申告できる余地があります。継続性（新作や継続販売の計画）を記録に残しておくと説明しやすくなります。' },
  { min: 0, lv: 'lo', name: '低い', text: '単発や小規模だと、税務署から雑所得と判断されることがあります。その場合、青色の控除や給与との相殺は認められず、追加の納税が出ることがあります。' },
];

const plan = () => S.settings.plan || {};

export function evalLevel(answers = plan().eval) {
  const yes = (k) => !!(answers && answers[k]);
  if (!yes('books') && !yes('big')) return { ...LEVEL_NO_BOOKS };
  const n = EVAL.filter((x) => x.key !== 'books' && yes(x.key)).length;
  const { lv, name, text } = LEVELS.find((l) => n >= l.min);
  return { lv, name, text };
}

const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// The stored projection of the year once the user set one; until then the recorded profit, not below 0.
export function projOf(t, year = S.year) {
  const proj = plan().proj;
  const v = proj && Object.hasOwn(proj, String(year)) ? proj[String(year)] : null;
  return finite(v) ? v : Math.max(0, t.profit);
}

export const ASSUMED_SALARY = 4000000;

// The salary and the software cost the estimate uses.
export function planInputs(p = plan()) {
  const salaryAssumed = !finite(p.salary) || p.salary === 0;
  const cost = Number(p.softCost);
  return {
    sal: salaryAssumed ? ASSUMED_SALARY : p.salary,
    salaryAssumed,
    cost: p.softCost === '' || !Number.isFinite(cost) ? 0 : cost,
  };
}

// The comparison always uses the 65 deduction, whatever level the year is set to.
export function modeTaxes(sal, P, cost, Y) {
  const zat = sideTax(sal, P, 'zatsu', 0, Y);
  const whi = sideTax(sal, P, 'white', 0, Y);
  const b65 = sideTax(sal, P, 'blue', 65, Y);
  return { zat, whi, b65, save65: zat - b65 - cost };
}

// What a blue return saves against miscellaneous income at side profit x (the chart's two lines).
export function savings(sal, x, cost, Y) {
  const zat = sideTax(sal, x, 'zatsu', 0, Y);
  return {
    a65: zat - sideTax(sal, x, 'blue', 65, Y) - cost,
    a10: zat - sideTax(sal, x, 'blue', 10, Y),
  };
}

export const BLUE_SWITCH_MIN = 30000; // a yearly saving below this does not outweigh the bookkeeping

const CLOSING = 'この表示は入力内容からの試算です。区分を決める前に、税務署の無料相談か税理士に確認してください。';

// The first row that applies sets the recommended mode, the headline and the first reasons.
function recoRow(f, level, P, cost) {
  if (level.lv === 'lo') {
    const why = [level.text];
    if (f.save65 > 0) why.push(`条件が整った場合、試算では青色65万円控除で年 ${yen(f.save65)} ほど税額が少なくなります。`);
    return { best: 'zatsu', headline: '事業所得として認められにくい状態です', reasons: why };
  }
  if (P < 0) {
    return {
      best: 'blue',
      headline: '試算では、事業所得の赤字を給与と相殺すると税額が少なくなります',
      reasons: [
        `雑所得の赤字は給与と相殺できません。事業所得として認められた場合、試算では ${yen(f.zat - f.whi)} ほど税金が戻ります。青色なら残った赤字を3年間繰り越せます。`,
        'ただし赤字続きは事業と認められにくくなります。相殺を目的にした開業は税務署に否認されやすい点に注意してください。',
      ],
    };
  }
  if (f.save65 >= BLUE_SWITCH_MIN) {
    return {
      best: 'blue',
      headline: '試算では、青色申告（65万円控除）の税額が最も少なくなります',
      reasons: [
        `雑所得のままと比べて、試算では年 ${yen(f.save65)} ほど税額が少なくなります${cost !== 0 ? '（会計ソフト代を引いた額）' : ''}。`,
        '条件は、開業届・青色申告承認申請・複式簿記の帳簿・e-Taxでの期限内の提出です。帳簿はこのアプリの仕訳帳の書き出しで作れます。',
      ],
    };
  }
  if (f.save65 > 0) {
    return {
      best: 'zatsu',
      headline: '試算では、区分による税額の差は小さい状態です',
      reasons: [`青色65万円控除との差は、試算で年 ${yen(f.save65)} ほどです。手続きと複式簿記の手間もあわせて比べてください。`],
    };
  }
  return {
    best: 'zatsu',
    headline: '試算では、区分による税額の差はほとんどありません',
    reasons: ['所得が小さいため、どの区分でも税額はほとんど変わりません。'],
  };
}

// When to apply for blue, taking today as the opening date when none is stored.
function applicationHint(Y, kaigyo, today) {
  const b = blueDeadline(Y, kaigyo || today);
  if (passed(b.date, today)) {
    return `${Y}年分の申請期限は過ぎているため、${Y + 1}年分から青色にするなら ${fmtDY(blueDeadline(Y + 1).date)} までに承認申請を出します。`;
  }
  return `${Y}年分から青色にするなら、承認申請は ${fmtDY(b.date)} まで（${kaigyo ? b.why : '今日を開業日にした場合'}）。`;
}

// f: the mode taxes; the year's opening date; today as a date text.
export function recommend({ f, level, P, cost, Y, kaigyo = '', today = todayStr() }) {
  const r = recoRow(f, level, P, cost);
  const reasons = [...r.reasons];
  if (level.lv !== 'lo' && r.best === 'blue') reasons.push(applicationHint(Y, kaigyo, today));
  reasons.push(CLOSING);
  return { best: r.best, headline: r.headline, reasons };
}

const COMPARE = [
  {
    mode: 'zatsu',
    name: '雑所得のまま',
    deduction: 'なし',
    steps: '不要',
    books: '収入と経費の記録（この帳簿）',
    loss: '給与と相殺できない',
    good: ['手続きがいらない', '帳簿が簡単', '失業手当などへの影響がない'],
    bad: ['特別控除がない', '赤字を給与と相殺できない'],
  },
  {
    mode: 'white',
    name: '事業所得・白色',
    deduction: 'なし',
    steps: '開業届',
    books: '収入と経費の記録（簡易な帳簿）',
    loss: '給与と相殺できる',
    good: ['赤字を給与と相殺できる', '開業届だけで始められる'],
    bad: ['特別控除がない', '事業と認められないと否認される', '開業届を出すと失業手当を受けられない場合がある'],
  },
  {
    mode: 'blue',
    name: '事業所得・青色（65万円）',
    deduction: '65万円',
    steps: '開業届＋青色申告承認申請',
    books: '複式簿記（仕訳帳・総勘定元帳）',
    loss: '相殺＋3年繰越',
    good: ['最大65万円の控除', '30万円未満（2026年4月以後に買ったものは40万円未満）の機材をその年に全額経費にできる（年300万円まで）', '赤字の相殺と3年繰越'],
    bad: ['複式簿記とe-Taxでの期限内提出が必要', '事業と認められないと否認される', '開業届を出すと失業手当を受けられない場合がある'],
  },
];

export function diffLine(zat, f) {
  return zat - f >= 0 ? `雑所得より ${yen(zat - f)} 少ない` : `雑所得より ${yen(f - zat)} 多い`;
}

// One row per mode; the recommended one is marked even when another has the lower figure.
export function compareRows(f, cost, best) {
  const taxOf = { zatsu: f.zat, white: f.whi, blue: f.b65 + cost };
  return COMPARE.map((row) => ({
    ...row,
    tax: taxOf[row.mode],
    diff: row.mode === 'zatsu' ? '基準' : diffLine(f.zat, taxOf[row.mode]),
    best: row.mode === best,
  }));
}

// Everything the plan screen shows for the selected year, from the page state, the year's totals
// record and its visible entries.
export function planOf(t, list, today = todayStr()) {
  const Y = Number(S.year);
  const c = yc(Y);
  const p = plan();
  const { sal, salaryAssumed, cost } = planInputs(p);
  const P = projOf(t, Y);
  const f = modeTaxes(sal, P, cost, Y);
  const level = evalLevel(p.eval);
  const reco = recommend({ f, level, P, cost, Y, kaigyo: c.kaigyo, today });
  return {
    Y, c, sal, salaryAssumed, cost, P, f, level, reco,
    best: reco.best,
    rows: compareRows(f, cost, reco.best),
    warnings: modeWarnings(Y, c, today),
    timeline: switchDeadlines(Y, c, reco.best, today),
    invoice: invoiceAdvice(list, Y, !!p.b2bAsk),
  };
}
