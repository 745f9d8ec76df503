// Filing guide: when it exists, its lead, and the fit marks and points of its cards.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { setState, income, expense } from '../../testing/tax-fixture.js';
import { totals } from '../../model/totals.js';
import { yc } from '../../foundation/store.js';
import { judge } from '../../tax/judge.js';
import { fileNeeded, leadHtml, fileCards } from '../../screens/file.js';
import { AFF } from '../../screens/links.js';

// Judgement and cards of one year whose entries are `list`.
function guide({ year = 2026, list, years = {}, n = list.length }) {
  setState({ year, entries: list, years });
  const t = totals(list);
  const j = judge(t, list);
  const c = yc(year);
  return { j, need: fileNeeded(j), lead: leadHtml(year, j, c), cards: fileCards(year, j, c, n) };
}
const fits = (cards) => cards.map((k) => k.fits);

afterEach(() => {
  AFF.mfApp = '';
  AFF.mfCloud = '';
});

test('miscellaneous income of 150,000 with the year-end adjustment: nothing to file', () => {
  assert.equal(guide({ list: [income(150000)] }).need, false);
});

test('miscellaneous income of 250,000: cards 1 and 2 fit; with 300 entries card 3 fits too', () => {
  let g = guide({ list: [income(250000)] });
  assert.equal(g.need, true);
  assert.equal(g.lead, 'この年は<b>確定申告書（雑所得）</b>を提出します。提出期限は <b>2027年3月15日</b> です。タマリノには申告書を送る機能がないため、下の3つのどれかで提出します。');
  assert.deepEqual(fits(g.cards), [true, true, false]);
  assert.equal(g.cards[1].cost, '副業の申告は無料');
  assert.deepEqual(g.cards[2].points, ['取引が増えて、銀行やカードの明細を自動で取り込みたくなったときの選択肢です', '申告書の作成から e-Tax での提出までできます']);
  assert.deepEqual(g.cards.map((k) => k.pr), [false, false, false]);

  g = guide({ list: [income(250000)], n: 300 });
  assert.deepEqual(fits(g.cards), [true, true, true]);
  assert.equal(g.cards[2].points[0], 'この年の記録は300件です。銀行やカードの明細を自動で取り込むと、入力の手間が減ります');
});

test('approved blue return in 2027 with a profit: cards 1 and 3, the 750,000-yen reason first', () => {
  const g = guide({ year: 2027, list: [income(500000, '2027-05-01')], years: { 2027: { mode: 'blue', applied: true, blue: 65 } } });
  assert.equal(g.need, true);
  assert.match(g.lead, /^この年は<b>確定申告書と青色申告決算書<\/b>を提出します。提出期限は <b>2028年3月15日<\/b> です。/);
  assert.deepEqual(fits(g.cards), [true, false, true]);
  assert.equal(g.cards[1].cost, '決算書は有料');
  assert.match(g.cards[2].points[0], /^2027年分からの75万円控除は、e-Taxでの提出に加えて「優良な電子帳簿」か、取引データから電子的に記帳した帳簿が条件で、この帳簿は対象外/);
  assert.equal(g.cards[0].points[1], '青色申告決算書も作れます。e-Taxで送れば65万円控除の対象になります');
});

test('invoice registration below the income-tax line: the lead names only the consumption-tax return and its deadline', () => {
  const g = guide({ list: [income(120000)], years: { 2026: { invoice: true } } });
  assert.equal(g.j.filing, false);
  assert.equal(g.need, true);
  assert.equal(g.lead, 'この年は<b>消費税の申告書</b>を提出します。提出期限は <b>2027年3月31日</b> です。タマリノには申告書を送る機能がないため、下の3つのどれかで提出します。');
  assert.deepEqual(fits(g.cards), [true, false, true]);
  assert.equal(g.cards[0].points.at(-1), '消費税の申告書も作れます');
  assert.equal(g.cards[2].points[0], '消費税の申告書も作れます（パーソナルプラン以上）');

  // Both returns due: both named, with the income-tax deadline.
  const both = guide({ list: [income(300000), expense(1000)], years: { 2026: { invoice: true, mode: 'white' } } });
  assert.match(both.lead, /^この年は<b>確定申告書と収支内訳書<\/b>と<b>消費税の申告書<\/b>を提出します。提出期限は <b>2027年3月15日<\/b> です。/);
});

test('a referral value makes its card a sponsored referral without changing order or fit', () => {
  AFF.mfApp = 'https://example.com/ref?a=1&b=2';
  const g = guide({ list: [income(250000)] });
  assert.deepEqual(fits(g.cards), [true, true, false]);
  assert.deepEqual(g.cards.map((k) => [k.pr, k.url]), [
    [false, 'https://www.keisan.nta.go.jp/'],
    [true, 'https://example.com/ref?a=1&b=2'],
    [false, 'https://biz.moneyforward.com/tax_return/'],
  ]);
});
