import test from 'node:test';
import assert from 'node:assert/strict';
import { S } from '../../foundation/state.js';
import { yearEntries, totals } from '../../model/totals.js';
import { EVAL, evalLevel, projOf, planInputs, modeTaxes, recommend, compareRows, planOf } from '../../tax/planner.js';
import { modeWarnings, switchDeadlines } from '../../tax/plan-dates.js';
import { invoiceAdvice, INVOICE_NOTE } from '../../tax/invoice-advice.js';
import { ycDefaults } from '../../foundation/store.js';
import { setState, income, profitOf } from '../../testing/tax-fixture.js';

const MID = { books: true, cont: true, self: true };
const CLOSING = 'この表示は入力内容からの試算です。区分を決める前に、税務署の無料相談か税理士に確認してください。';

// The planner for the selected year as the screen computes it.
function plan({ P, cost = 0, answers = MID, kaigyo = '', year = 2026, today = '2026-06-01', years = {} }) {
  setState({ year, years: { [year]: { kaigyo }, ...years } });
  S.settings.plan = { salary: null, softCost: cost, proj: { [year]: P }, eval: answers };
  return planOf(totals([]), [], today);
}

test('planner figures, recommendation and comparison at the edge profits (salary assumed, 2026)', () => {
  const cases = [
    { P: 1000000, zat: 159729, whi: 159729, b65: 52868, save65: 106861, best: 'blue', head: '試算では、青色申告（65万円控除）の税額が最も少なくなります',
      line: '雑所得のままと比べて、試算では年 106,861円 ほど税額が少なくなります。', blue: [52868, '雑所得より 106,861円 少ない'] },
    { P: 199000, save65: 30059, best: 'blue', head: '試算では、青色申告（65万円控除）の税額が最も少なくなります' },
    { P: 198000, save65: 29908, best: 'zatsu', head: '試算では、区分による税額の差は小さい状態です',
      line: '青色65万円控除との差は、試算で年 29,908円 ほどです。手続きと複式簿記の手間もあわせて比べてください。' },
    { P: 200000, cost: 30000, save65: 211, b65: 0, best: 'zatsu', head: '試算では、区分による税額の差は小さい状態です',
      blue: [30000, '雑所得より 211円 少ない'] },
    { P: 200000, cost: 40000, save65: -9789, best: 'zatsu', head: '試算では、区分による税額の差はほとんどありません',
      line: '所得が小さいため、どの区分でも税額はほとんど変わりません。', blue: [40000, '雑所得より 9,789円 多い'] },
    { P: 0, save65: 0, best: 'zatsu', head: '試算では、区分による税額の差はほとんどありません' },
    { P: -200000, zat: 0, whi: -30210, best: 'blue', head: '試算では、事業所得の赤字を給与と相殺すると税額が少なくなります',
      line: '雑所得の赤字は給与と相殺できません。事業所得として認められた場合、試算では 30,210円 ほど税金が戻ります。青色なら残った赤字を3年間繰り越せます。' },
  ];
  for (const w of cases) {
    const p = plan(w);
    const at = `P ${w.P} cost ${w.cost ?? 0}`;
    for (const k of ['zat', 'whi', 'b65', 'save65']) if (k in w) assert.equal(p.f[k], w[k], `${at} ${k}`);
    assert.equal(p.best, w.best, at);
    assert.equal(p.reco.headline, w.head, at);
    if (w.line) assert.equal(p.reco.reasons[0], w.line, at);
    assert.equal(p.reco.reasons.at(-1), CLOSING, at);
    assert.deepEqual(p.rows.map((r) => r.mode), ['zatsu', 'white', 'blue'], at);
    assert.deepEqual(p.rows.map((r) => r.best), ['zatsu', 'white', 'blue'].map((m) => m === w.best), at);
    assert.equal(p.rows[0].diff, '基準', at);
    if (w.P >= 0) assert.deepEqual([p.rows[1].tax, p.rows[1].diff], [p.f.zat, '雑所得より 0円 少ない'], at);
    if (w.blue) assert.deepEqual([p.rows[2].tax, p.rows[2].diff], w.blue, at);
  }
});

test('the blue reasons: software cost note, application hint before and after the deadline', () => {
  const withCost = plan({ P: 1000000, cost: 10000 });
  assert.equal(withCost.reco.reasons[0], '雑所得のままと比べて、試算では年 96,861円 ほど税額が少なくなります（会計ソフト代を引いた額）。');
  // No opening date: today is taken as the opening date.
  assert.deepEqual(plan({ P: 1000000 }).reco.reasons.slice(1), [
    '条件は、開業届・青色申告承認申請・複式簿記の帳簿・e-Taxでの期限内の提出です。帳簿はこのアプリの仕訳帳の書き出しで作れます。',
    '2026年分から青色にするなら、承認申請は 2026年8月1日 まで（今日を開業日にした場合）。',
    CLOSING,
  ]);
  const stored = plan({ P: 1000000, kaigyo: '2026-05-10', today: '2026-07-10' });
  assert.equal(stored.reco.reasons[2], '2026年分から青色にするなら、承認申請は 2026年7月10日 まで（開業日から2か月以内）。');
  const late = plan({ P: 1000000, kaigyo: '2026-05-10', today: '2026-07-11' });
  assert.equal(late.reco.reasons[2], '2026年分の申請期限は過ぎているため、2027年分から青色にするなら 2027年3月15日 までに承認申請を出します。');
  // A loss recommends blue too, with the same hint.
  assert.equal(plan({ P: -200000 }).reco.reasons.length, 4);
});

test('business-likeness level by the answers; a low level recommends staying', () => {
  const T1 = '帳簿の記録と証拠書類の保存がまだなので、開業届を出しても雑所得とされる可能性が高い状態です。まずこの帳簿に記録を続けてください。';
  const T2 = '単発や小規模だと、税務署から雑所得と判断されることがあります。その場合、青色の控除や給与との相殺は認められず、追加の納税が出ることがあります。';
  const cases = [
    [{}, 'lo', '低い', T1],
    [{ cont: true, self: true, acct: true, profit: true }, 'lo', '低い', T1],
    [{ big: true }, 'lo', '低い', T2],
    [{ books: true, profit: true }, 'lo', '低い', T2],
    [{ books: true, cont: true, acct: true }, 'mid', 'ふつう', '帳簿はあるので事業所得として申告できる余地があります。継続性（新作や継続販売の計画）を記録に残しておくと説明しやすくなります。'],
    [{ big: true, cont: true, self: true }, 'hi', '高い', '事業所得として説明しやすい状態です。青色申告の効果を受けやすくなります。'],
    [{ books: false, big: true, cont: true }, 'mid', 'ふつう', undefined],
  ];
  for (const [answers, lv, name, text] of cases) {
    const l = evalLevel(answers);
    assert.deepEqual([l.lv, l.name], [lv, name], JSON.stringify(answers));
    if (text) assert.equal(l.text, text);
  }
  assert.deepEqual(EVAL.map((x) => x.key), ['books', 'cont', 'self', 'acct', 'profit', 'big']);

  const lo = plan({ P: 1000000, answers: {} });
  assert.equal(lo.best, 'zatsu');
  assert.equal(lo.reco.headline, '事業所得として認められにくい状態です');
  assert.deepEqual(lo.reco.reasons, [T1, '条件が整った場合、試算では青色65万円控除で年 106,861円 ほど税額が少なくなります。', CLOSING]);
  assert.deepEqual(plan({ P: 0, answers: {} }).reco.reasons, [T1, CLOSING]);
});

test('projection: the recorded profit, never below 0, until one is stored for the year', () => {
  setState({ year: 2026 });
  S.entries = profitOf(120000);
  const t = totals(yearEntries(2026));
  assert.equal(projOf(t), 120000);
  assert.equal(projOf({ profit: -50000 }), 0);
  S.settings.plan.proj = { 2026: -300000, 2027: 5 };
  assert.equal(projOf(t), -300000);
  S.settings.plan.proj = { 2026: null };
  assert.equal(projOf(t), 120000);
  assert.equal(projOf(t, 2025), 120000);
});

test('salary and software cost the estimate uses', () => {
  const cases = [
    [{ salary: null, softCost: 0 }, 4000000, true, 0],
    [{ salary: 0, softCost: null }, 4000000, true, 0],
    [{ salary: 5200000, softCost: '' }, 5200000, false, 0],
    [{ salary: 5200000, softCost: 'abc' }, 5200000, false, 0],
    [{ salary: 3000000, softCost: 12000 }, 3000000, false, 12000],
  ];
  for (const [p, sal, assumed, cost] of cases) assert.deepEqual(planInputs(p), { sal, salaryAssumed: assumed, cost }, JSON.stringify(p));
  // A stated salary changes the figures.
  assert.notEqual(modeTaxes(8000000, 1000000, 0, 2026).zat, modeTaxes(4000000, 1000000, 0, 2026).zat);
});

test('mode warnings: on the deadline day, the day after, and an opening date after the year', () => {
  const c = (more) => ({ ...ycDefaults(), ...more });
  assert.deepEqual(modeWarnings(2026, c({ mode: 'blue' }), '2026-03-16'), [
    '青色申告承認申請書は2026年3月16日まで（その年の3月15日まで）に出してください。出すまでは白色申告として計算しています。',
  ]);
  assert.deepEqual(modeWarnings(2026, c({ mode: 'blue' }), '2026-03-17'), [
    '2026年分の青色申告承認申請の期限（2026年3月16日）を過ぎています。この年は白色申告として扱い、2027年分から青色にするなら2027年3月15日までに申請してください。',
  ]);
  assert.deepEqual(modeWarnings(2026, c({ mode: 'blue', applied: true }), '2026-03-17'), []);
  assert.deepEqual(modeWarnings(2026, c({ mode: 'white', kaigyo: '2027-02-01' })), ['開業日がこの年より後になっています。']);
  assert.deepEqual(modeWarnings(2026, c({ mode: 'white', kaigyo: '2026-12-31' })), []);
  assert.deepEqual(modeWarnings(2026, c({ mode: 'zatsu', kaigyo: '2027-02-01' })), []);
  assert.equal(modeWarnings(2026, c({ mode: 'blue', kaigyo: '2027-02-01' }), '2026-03-01').length, 2);
});

test('deadline list: items of a switch, sorted, passed only from the day after', () => {
  const c = { ...ycDefaults(), mode: 'white', kaigyo: '2026-02-01' };
  const view = (today) => switchDeadlines(2026, c, 'zatsu', today).map((x) => `${x.date.toISOString().slice(0, 10)}${x.past ? ' past' : ''} ${x.text}`);
  const iso = (y, m, d) => new Date(y, m - 1, d).toISOString().slice(0, 10);
  assert.deepEqual(view('2026-04-01'), [
    `${iso(2026, 4, 1)} 2026年分から青色にする承認申請の期限（開業日から2か月以内）`,
    `${iso(2027, 1, 1)} 2027年分から：紙で出す青色は10万円控除に。65万円はe-Tax必須。75万円はe-Taxに加えて優良な電子帳簿か取引データから電子的につけた帳簿が必要（この帳簿は対象外）。簡易な帳簿は前々年の売上が1,000万円を超えると控除なし`,
    `${iso(2027, 3, 15)} 開業届の提出期限（開業した年分の確定申告期限）`,
    `${iso(2027, 3, 15)} 2027年分から青色にする承認申請の期限`,
    `${iso(2027, 3, 15)} 2026年分の確定申告の期限`,
  ]);
  assert.match(view('2026-04-02')[0], / past 2026年分から/);
  assert.ok(!view('2026-04-02')[1].includes(' past'));

  // Staying with miscellaneous income lists the return only; no opening date takes today.
  const zatsu = { ...ycDefaults() };
  assert.deepEqual(switchDeadlines(2027, zatsu, 'zatsu', '2027-05-01').map((x) => x.text), ['2027年分の確定申告の期限']);
  const open = switchDeadlines(2027, zatsu, 'blue', '2027-05-01').map((x) => x.text);
  assert.deepEqual(open, [
    '2027年分から青色にする承認申請の期限（開業日から2か月以内）',
    '開業届の提出期限（開業した年分の確定申告期限）※今日を開業日にした場合',
    '2028年分から青色にする承認申請の期限',
    '2027年分の確定申告の期限',
  ]);
});

test('invoice advice by year and by who buys', () => {
  setState({ year: 2026 });
  const mixed = (y) => [
    income(500000, `${y}-05-01`),
    income(300000, `${y}-06-01`, { source: '制作・コンサルの報酬' }),
    income(900000, `${y}-07-01`, { source: '広告収入（AdSenseなど）' }),
  ];
  const assumed = '2割特例は、2024年（基準期間）の売上が1,000万円以下だったものとして計算しています（2024年の記録がないため）。';
  const b = invoiceAdvice(mixed(2026), 2026, true);
  assert.equal(b.headline, '登録した場合と、しない場合を比べる段階です');
  // June 2026 income: the customer may still deduct 80 %, so it loses 20 %.
  assert.deepEqual(b.lines, [
    '登録した場合の消費税の目安は年 14,545円（2割特例）。登録しない場合、取引先が控除できなくなる消費税は年 5,454円 ほどで、値下げや取引見直しを求められる可能性があります。',
    '2つの差は年 9,091円 です。登録すると2年間は免税に戻れない場合があります。決める前に、税務署か税理士に確認してください。',
    assumed,
  ]);
  assert.equal(b.note, INVOICE_NOTE);
  assert.match(invoiceAdvice(mixed(2029), 2029, true).lines[0], /年 36,363円（簡易課税（サービス業））。.*年 13,636円 ほど/);

  const c = (y) => invoiceAdvice(mixed(y), y, false);
  assert.equal(c(2026).headline, '試算上、今は登録しない場合の影響が小さい状態です');
  assert.equal(c(2026).lines[0], '会社向けの売上 300,000円 がありますが、登録を求められていません。登録しない場合に取引先が控除できなくなる消費税は年 5,454円 ほど（経過措置で、2026年9月までは80%、10月からは70%を控除できる期間）。');
  assert.match(c(2027).lines[0], /年 8,181円 ほど（経過措置で70%は控除できる期間）/);
  assert.match(c(2029).lines[0], /経過措置で50%は/);
  assert.match(c(2031).lines[0], /年 19,090円 ほど（経過措置で、2031年9月までは30%を控除でき、10月からは控除できない期間）/);
  assert.match(c(2032).lines[0], /年 27,272円 ほど（経過措置は終わり、取引先は控除できません）/);

  const a = invoiceAdvice([income(500000)], 2026, false);
  assert.equal(a.headline, '試算上、登録による負担のほうが大きい状態です');
  assert.equal(a.lines[0], '売上が海外の運営会社や個人向けで、登録番号を必要とする相手が見当たりません。登録した場合は、国内の個人向け売上 500,000円 にも消費税の申告と納付（2割特例で約 9,090円）が発生します。');

  // Asked for a number with no business sales in the year: check the source types first.
  const d = invoiceAdvice([income(500000)], 2026, true);
  assert.equal(d.headline, '登録を求められていますが、この年は会社向けの売上が見当たりません');
  assert.match(d.lines[0], /上の表で、.*「国内の会社・事業者」になっているか/);
  assert.match(d.lines[1], /国内の個人向け売上 500,000円 にも消費税の申告と納付（2割特例で約 9,090円）/);
  assert.equal(d.note, INVOICE_NOTE);

  // The stored type of a source moves its income between the cases.
  S.settings.srcType = { 'コンテンツ販売（noteなど）': 'b2b' };
  assert.equal(invoiceAdvice([income(500000)], 2026, true).headline, '登録した場合と、しない場合を比べる段階です');
});

test('comparison rows keep the recommended mark on best even when another row is lower', () => {
  const f = modeTaxes(4000000, 1000000, 0, 2026);
  const rows = compareRows(f, 0, 'zatsu');
  assert.deepEqual(rows.map((r) => r.best), [true, false, false]);
  assert.ok(rows[2].tax < rows[0].tax);
  const r = recommend({ f, level: evalLevel(MID), P: 1000000, cost: 0, Y: 2026, kaigyo: '2026-01-10', today: '2026-03-17' });
  assert.equal(r.reasons[2], '2026年分の申請期限は過ぎているため、2027年分から青色にするなら 2027年3月15日 までに承認申請を出します。');
});
