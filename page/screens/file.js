// Filing guide: shown only in a year in which something has to be filed. It says what is filed
// and by when, splits the work between this app and the place of submission, and offers three
// ways of submitting as cards, marking those that fit.
import { S, isDemo, gotoTab } from '../foundation/state.js';
import { esc, $ } from '../foundation/format.js';
import { deadlines, blueDeductionOn } from '../tax/deadlines.js';
import { fmtDY } from '../tax/dates.js';
import { FILE_URL, AFF, outLink } from './links.js';

const MANY_ENTRIES = 300;

const MARKUP = `
<section class="panel file-main">
  <h2 id="fileTitle"></h2>
  <p id="fileLead" class="file-lead"></p>
  <div class="pair roles">
    <div class="role ours">
      <h3>このアプリで続けること</h3>
      <ul>
        <li>申告が必要か、青色申告や開業をどうするかの判断</li>
        <li>期限の確認と、やることの管理</li>
        <li>副業（事業）ごとの記録と比較</li>
        <li>減価償却の計算（何年かに分けて経費にする機材）</li>
        <li>申告書に写す数字の作成（「申告に使う数字」タブ）</li>
      </ul>
    </div>
    <div class="role theirs">
      <h3>提出するところでやること</h3>
      <ul>
        <li>このアプリの数字を、申告書の画面に入力する</li>
        <li>e-Tax（電子申告）で送る、または印刷して出す</li>
        <li id="fileConsLi" hidden>消費税の申告書を作って出す</li>
      </ul>
    </div>
  </div>
  <p class="file-go"><a href="#" data-goto="report">申告に使う数字を開く →</a>
    <a href="#" data-forms="open">申告書の形で見る →</a></p>
</section>
<section class="file-options">
  <h2>提出のしかたは3つあります</h2>
  <div class="cards3" id="fileOpts"></div>
  <p id="filePrNote" class="small" hidden>「PR」の付いたリンクから申し込まれると、タマリノの運営者に紹介料が支払われます。紹介料の有無で、並び順や「あなたの状況に合う」の判定は変えていません。</p>
  <p class="small">料金や機能は2026年10月時点で各社の公式サイトを確認したものです。最新の内容は、申し込む前に公式サイトで確かめてください。</p>
</section>`;

export function fileNeeded(j) {
  return !!j.filing || j.cons.cls === 'must';
}

// The lead: what is filed and by when. A year with only the consumption-tax return names that
// return and its own deadline, not the income-tax return's.
export function leadHtml(Y, j, c) {
  const cons = j.cons.cls === 'must';
  const d = deadlines(Y);
  const b = (s) => `<b>${esc(s)}</b>`;
  let what;
  let due;
  if (!j.filing && cons) {
    what = b('消費税の申告書');
    due = d.consumption;
  } else {
    const okBlue = c.mode === 'blue' && !!c.applied;
    const main = c.mode === 'zatsu' ? '確定申告書（雑所得）' : okBlue ? '確定申告書と青色申告決算書' : '確定申告書と収支内訳書';
    what = b(main) + (cons ? 'と' + b('消費税の申告書') : '');
    due = d.fileEnd;
  }
  return `この年は${what}を提出します。提出期限は ${b(fmtDY(due))} です。タマリノには申告書を送る機能がないため、下の3つのどれかで提出します。`;
}

// The three cards as data, in their fixed order.
export function fileCards(Y, j, c, n) {
  const zatsu = c.mode === 'zatsu';
  const okBlue = c.mode === 'blue' && !!c.applied;
  const cons = j.cons.cls === 'must';

  const reasons = [];
  const bd = blueDeductionOn(Y);
  if (okBlue && bd.top.level === 75) {
    reasons.push(`${bd.from.slice(0, 4)}年分からの75万円控除は、e-Taxでの提出に加えて「優良な電子帳簿」か、取引データから電子的に記帳した帳簿が条件で、この帳簿は対象外です。75万円控除を使うなら、帳簿そのものを会計ソフトでつけます`);
  }
  if (cons) reasons.push('消費税の申告書も作れます（パーソナルプラン以上）');
  if (n >= MANY_ENTRIES) reasons.push(`この年の記録は${n}件です。銀行やカードの明細を自動で取り込むと、入力の手間が減ります`);

  const link = (key) => (AFF[key] ? { url: AFF[key], pr: true } : { url: FILE_URL[key], pr: false });
  return [
    {
      name: '国税庁の確定申告書等作成コーナー',
      cost: '無料',
      fits: true,
      ...link('nta'),
      button: '作成コーナーを開く',
      price: 'パソコン・スマホのブラウザで使えます。',
      points: [
        '「申告に使う数字」の表を、そのまま画面に入力します',
        zatsu ? '雑所得（業務）の申告ができます'
          : okBlue ? '青色申告決算書も作れます。e-Taxで送れば65万円控除の対象になります' : '収支内訳書も作れます',
        'マイナンバーカードがあれば、自宅から e-Tax で送れます',
        ...(cons ? ['消費税の申告書も作れます'] : []),
      ],
    },
    {
      name: 'マネーフォワード クラウド確定申告\u200Bアプリ',
      cost: zatsu ? '副業の申告は無料' : '決算書は有料',
      fits: zatsu && !cons,
      ...link('mfApp'),
      button: 'アプリの案内を見る',
      price: 'iPhone・Android のアプリです。',
      points: [
        zatsu ? '会社員の副業分（雑所得）の申告は無料でできます' : '事業所得の決算書を作るには、有料プランが必要です',
        'マイナンバーカードを読み取れるスマホなら、アプリから提出できます（一部の機種は使えません）',
        'このアプリの数字を、アプリの入力画面に写します',
      ],
    },
    {
      name: 'マネーフォワード クラウド確定申告',
      cost: '有料',
      fits: okBlue || cons || n >= MANY_ENTRIES,
      ...link('mfCloud'),
      button: '料金と機能を見る',
      price: 'パーソナルミニ 年10,800円（月払いは月1,280円）。消費税・インボイスはパーソナル 年15,360円（月払いは月1,680円）。1か月の無料お試しがあります。',
      points: [
        ...(reasons.length ? reasons : ['取引が増えて、銀行やカードの明細を自動で取り込みたくなったときの選択肢です']),
        '申告書の作成から e-Tax での提出までできます',
      ],
    },
  ];
}

// Amounts keep their words on one line: 年10,800円, 月1,280円 and the like.
const priceHtml = (s) => esc(s).replace(/[年月][\d,]+円/g, (m) => `<span class="nowrap">${m}</span>`);

// The zero-width space marks where a long name may break; it is drawn as a line-break chance.
const nameHtml = (s) => esc(s).replaceAll('\u200B', '<wbr>');

function cardHtml(k) {
  const tags =
    (k.fits ? '<span class="tag fit">あなたの状況に合う</span>' : '') +
    `<span class="tag cost">${esc(k.cost)}</span>` +
    (k.pr ? '<span class="tag pr">PR</span>' : '');
  return `<article class="panel opt-card${k.fits ? ' fit' : ''}">
  <div class="tags">${tags}</div>
  <h3>${nameHtml(k.name)}</h3>
  <p class="small price">${priceHtml(k.price)}</p>
  <ul class="points">${k.points.map((p) => `<li>${esc(p)}</li>`).join('')}</ul>
  ${outLink(k.url, k.button, k.fits ? 'btn primary' : 'btn', k.pr)}
</article>`;
}

// The tab's button shows only while a return is needed; its tab on show then goes to the judgement.
function showTabButton(j) {
  const need = fileNeeded(j);
  $('fileTabBtn').hidden = !need;
  if (!need && S.tab === 'file') gotoTab('judge');
}

export function renderFile(t, j, c, list) {
  if (!fileNeeded(j)) return;
  const Y = Number(S.year);
  const cons = j.cons.cls === 'must';
  $('fileTitle').textContent = `${Y}年分の提出のしかた${isDemo() ? '（サンプル）' : ''}`;
  $('fileLead').innerHTML = leadHtml(Y, j, c);
  $('fileConsLi').hidden = !cons;
  const cards = fileCards(Y, j, c, list.length);
  $('fileOpts').innerHTML = cards.map(cardHtml).join('');
  $('filePrNote').hidden = !cards.some((k) => k.pr);
}

export default {
  name: 'file',
  order: 60,
  tab: 'file',
  markup: MARKUP,
  outside({ j }) {
    showTabButton(j);
  },
  render({ t, j, c, list }) {
    renderFile(t, j, c, list);
  },
};
