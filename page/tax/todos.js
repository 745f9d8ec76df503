// The to-do items of the selected year and the reminders of deadlines that are near.
import { S } from '../foundation/state.js';
import { yc } from '../foundation/store.js';
import { yen } from '../foundation/format.js';
import { yearEntries, totals } from '../model/totals.js';
import { carryAssets } from '../model/depreciation.js';
import { entriesWhere } from '../model/per-entries.js';
import { deadlines, kaigyoDeadline, blueDeadline, blueDeductionOn } from './deadlines.js';
import { parseD, fmtD, fmtDY } from './dates.js';
import { judge } from './judge.js';
import { yoteiAfter } from './yotei.js';

// Due text of the opening notification while no opening date is entered: it names the rule, never
// a full date, so the reminders pass it over.
export const KAIGYO_DUE_UNKNOWN = '開業した年分の確定申告期限まで';

const EXPENSE_COSTS = 'ドメイン代、AIツールの利用料（私用と兼ねるなら事業で使う割合の分）、資料やソフトの購入費に漏れがないか確認します。';

const MONTH_DAYS = 30;

// Whether to remind of the full backup: files were attached (their entries saved) since the last
// one, and that was a month ago or more, or there never was one.
export function fullBackupDue(entries, last, now = new Date()) {
  const since = typeof last === 'string' && !Number.isNaN(Date.parse(last)) ? last : '';
  if (since && now - new Date(since) < MONTH_DAYS * DAY_MS) return false;
  return entries.some((e) => hasFiles(e) && (!since || String(e.updatedAt ?? '') > since));
}

const hasFiles = (e) => Array.isArray(e.files) && e.files.length > 0;
// The few stored entries with files, so that the to-dos of each render need not read them all.
const withFiles = entriesWhere(hasFiles);

const monthOf = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;

export function buildTodos(t, j) {
  const Y = Number(S.year);
  const q = S.settings.q || {};
  const c = yc(Y);
  const d = deadlines(Y);
  const blue = c.mode === 'blue';
  const business = c.mode !== 'zatsu';
  const validBlue = blue && !!c.applied;
  const city = S.settings.city || '市区町村';
  const items = [];
  const add = (phase, key, title, det, due, soft) => items.push({ phase, id: `${Y}:${key}`, title, det, due, soft });

  add('year', 'record', '収入と経費をこの帳簿に記録し、証拠書類を保存する',
    '各サービスの売上明細、入金の明細、ドメインやツールの領収書を残します。日付・金額・取引先が分かるものを保存してください。',
    null, true);
  const now = new Date();
  if (fullBackupDue(withFiles(), S.settings.lastFullBackup, now)) {
    // The month in the key: a tick puts the reminder off until the next month.
    add('year', `full-backup:${monthOf(now)}`, '証憑ファイルも含めて、すべてをバックアップする',
      '前回のすべてのバックアップのあとに添付したファイルがあります。パソコンが壊れると、記録も証憑ファイルも一緒に失われます。「すべてをバックアップ」でUSBメモリや同期フォルダなど別の場所に控えを取ってください（月に1回お知らせします）。',
      null, true);
  }
  if (q.itch) {
    add('year', 'itch-tax', '海外プラットフォームの税務情報（W-8BENなど）を登録する',
      '米国の会社から支払いを受ける日本の居住者は、W-8BENなどのフォームを出して日米租税条約の適用を申し出ます。出さないと売上の30%が米国で源泉徴収されることがあります。手続きは各サービスの案内に従ってください。',
      '初回の出金前', false);
  }
  add('year', 'fx', '外貨（ドル・ユーロ・人民元・ウォン）の売上は円に換算して記録する',
    '取引日のTTM（仲値）で円に換算します。TTMは銀行が過去の分も公表しています。ウォンは100ウォンあたりで公表されるため、入力フォームにも100ウォンあたりの円を入れます。',
    null, true);
  if (business) {
    const hasDate = !!parseD(c.kaigyo);
    const kd = hasDate ? kaigyoDeadline(c.kaigyo) : null;
    add('year', 'kaigyo', '開業届（個人事業の開業・廃業等届出書）を出す',
      '税務署に出します。e-Taxやマイナポータルからも出せます。職業欄は実態どおりに書きます（例：ゲーム制作、ソフトウェア制作）。2026年1月からは、期限が開業日から1か月以内ではなく、開業した年分の確定申告期限になりました。青色申告にするなら承認申請書の期限のほうが早いので、一緒に出しましょう。'
        + (hasDate ? '' : ' 開業日を「切り替え判断」タブで入れると期限を計算します。'),
      hasDate ? `${fmtDY(kd.date)}まで（${kd.why}）` : KAIGYO_DUE_UNKNOWN, false);
  }
  if (blue) {
    const bd = blueDeadline(Y, c.kaigyo);
    add('year', 'blue-apply', '青色申告承認申請書を出す',
      '開業届と一緒に出すのが確実です。申請書で複式簿記を選ぶと65万円控除の対象になります。出さないと、その年は白色申告になります。',
      `${fmtDY(bd.date)}まで（${bd.why}）`, false);
    add('year', 'books', '複式簿記の帳簿をつける',
      '仕訳帳と総勘定元帳（事業主貸・事業主借を含む）は「申告に使う数字」タブからCSVで書き出せます。毎月書き出して保存しておきましょう。',
      null, true);
    const ded = blueDeductionOn(Y);
    if (ded.etaxOnly) {
      add('year', 'etax65', '65万円控除はe-Taxでの提出が条件',
        `${ded.from.slice(0, 4)}年分からは、紙で提出すると控除は10万円だけになります。75万円控除には、e-Taxでの提出に加えて、帳簿を「優良な電子帳簿」として保存するか、インボイスなどの取引データから電子的に記帳していることが必要です。この帳簿はどちらにも当たりません。簡易な帳簿の青色申告は、前々年の売上が1,000万円を超えると控除を受けられません。`,
        null, true);
    }
  }
  if (business) {
    add('year', 'bank', '事業用の口座かカードを1つ決める',
      '事業のお金と私的なお金を分けておくと記録が楽になり、事業として行っていることの裏付けにもなります。',
      null, true);
  }
  if (c.invoice) {
    add('year', 'inv-price', 'インボイス登録後は請求書に登録番号と税率ごとの消費税額を書く',
      '会社への請求書（適格請求書）の書き方が決まっています。', null, true);
  }
  const yotei = yoteiAfter(Y - 1);
  if (yotei) {
    const basis = yotei.salaryAssumed ? '本業の年収を400万円と仮定した' : '「切り替え判断」タブの本業の年収を使った';
    const [first, second] = yotei.payments;
    add('year', 'yotei-1', `予定納税の第1期分（約 ${yen(yotei.amount)}）を納める`,
      `${Y - 1}年分の申告から見積もった予定納税基準額は約 ${yen(yotei.base)} で、15万円以上です。${Y}年は7月と11月に、その3分の1ずつを前払いします（${basis}概算）。`
        + '金額と納期限は、6月中旬ごろに税務署から届く「予定納税額の通知書」で確かめてください。6月30日の状況で今年の税額が大きく減る見込みなら、7月15日までに減額を申請できます。',
      `${fmtDY(first.date)}まで`, false);
    add('year', 'yotei-2', `予定納税の第2期分（約 ${yen(yotei.amount)}）を納める`,
      '第1期と同じく、税務署から届いた「予定納税額の通知書」の金額を納めます。納めた予定納税は、翌年の確定申告で差し引かれます。',
      `${fmtDY(second.date)}まで`, false);
  }
  add('dec', 'expense-check', '経費の漏れを確認する',
    EXPENSE_COSTS + (validBlue
      ? '青色申告なら、30万円未満（2026年4月1日以後に買ったものは40万円未満）の備品は、年300万円までその年に全額を経費にできます。10万円以上の備品は、記録するときに償却の方法を選びます。'
      : '10万円以上の備品は数年に分けて経費にします。方法は記録するときに選びます。'),
    `${fmtDY(d.dec)}まで`, true);
  add('jan', 'close', '1年分を締めて判定を確定する',
    '判定の結果を確かめ、勤務先から源泉徴収票を受け取ります。翌年の申告区分は「切り替え判断」タブで決めます。',
    `${fmtDY(d.jan)}ごろ`, true);
  if (j.filing) {
    add('spring', 'mynumber', 'マイナンバーカードとe-Taxの準備',
      'スマートフォンでマイナポータルと連携すると、源泉徴収票などのデータを自動で入力できます。' + (blue ? '青色65万円控除にはe-Taxでの提出が必要です。' : ''),
      null, true);
    const fileTitle = { zatsu: '確定申告書を作成して提出する', blue: '確定申告書と青色申告決算書を提出する', white: '確定申告書と収支内訳書を提出する' };
    add('spring', 'file', fileTitle[c.mode] || fileTitle.zatsu,
      '「申告に使う数字」タブの表をそのまま入力します。',
      `${fmtD(d.fileStart)}〜${fmtDY(d.fileEnd)}`, false);
    add('spring', 'jumin-way', '住民税の徴収方法を選ぶ',
      '申告書の住民税の欄で「自分で納付」を選ぶと、副業分の住民税を給与からの天引きと分けられる場合があります（市区町村によって扱いが違います）。',
      null, true);
    add('spring', 'pay', '所得税を納付する',
      '納める税があれば期限までに納付します。振替納税にすると、引き落としは4月下旬です。',
      `${fmtDY(d.fileEnd)}まで`, false);
    if (q.furusato) {
      add('spring', 'furusato', 'ふるさと納税を寄附金控除として申告する',
        'ワンストップ特例が無効になるため、すべての寄附の受領証明書の内容を入力します。', null, false);
    }
  } else if (t.profit > 0) {
    add('spring', 'jumin', '住民税の申告をする',
      `${city}の税務窓口または郵送で提出。「申告に使う数字」タブの収入・経費の合計を記入します。`,
      `${fmtDY(d.jumin)}まで`, false);
    if (t.wh > 0) {
      add('spring', 'refund', '還付のための確定申告を検討する',
        '差し引かれた税が戻ってくる場合があります。確定申告をすれば住民税の申告は不要です。還付申告は5年以内なら出せます。',
        null, true);
    }
  }
  if (c.invoice) {
    add('spring', 'consumption', '消費税の申告と納付',
      `インボイス登録中は所得の額に関係なく必要です。${j.inv.rate.name}を使うと計算が簡単です。${j.inv.reason ?? ''}${j.inv.notice ?? ''}`,
      `${fmtDY(d.consumption)}まで`, false);
  }
  add('after', 'keep', '申告書の控えと帳簿・証拠書類を保管する',
    blue
      ? '青色申告では、帳簿と決算関係の書類を7年間（一部は5年間）保存します。'
      : '申告書の控え、売上明細、領収書は、少なくとも5年間すぐ取り出せるように保存します。',
    null, true);
  return items;
}

const FULL_DATE = /(\d{4})年(\d{1,2})月(\d{1,2})日/g;

// The last full date (with a year) that a due text names, or null.
export function dueDateOf(s) {
  let last = null;
  for (const m of String(s ?? '').matchAll(FULL_DATE)) last = m;
  return last ? new Date(+last[1], +last[2] - 1, +last[3]) : null;
}

const DAY_MS = 86400000;
const AHEAD_DAYS = 30;
const OVERDUE_DAYS = 14;
const MAX_SHOWN = 4;

// Open, dated items from 14 days overdue to 30 days ahead, of last year (when it has entries) and this year.
export function upcomingDeadlines() {
  if (S.entries.length === 0) return [];
  const now = new Date();
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const cur = today.getFullYear();
  const years = yearEntries(cur - 1).length ? [cur - 1, cur] : [cur];
  const done = S.settings.done || {};
  const saved = S.year;
  const taken = [];
  try {
    for (const y of years) {
      S.year = y;
      const list = yearEntries(y);
      const t = totals(list, carryAssets(y));
      const items = buildTodos(t, judge(t, list));
      for (const x of items) {
        if (done[x.id] || !x.due || (x.soft && !x.due.includes('まで'))) continue;
        const date = dueDateOf(x.due);
        if (!date) continue;
        const days = Math.round((date - today) / DAY_MS);
        if (days > AHEAD_DAYS || days < -OVERDUE_DAYS) continue;
        if (taken.some((o) => o.title === x.title && o.date.getTime() === date.getTime())) continue;
        taken.push({ title: x.title, days, date, year: y });
      }
    }
  } finally {
    S.year = saved;
  }
  // Array sort is stable: equal dates keep the order they were taken in.
  return taken.sort((a, b) => a.date - b.date).slice(0, MAX_SHOWN);
}
