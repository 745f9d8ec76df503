// The boxes of the return's forms, page by page, in the forms' own order: box number, printed
// label, and where its figure comes from (`from`, read by tax/forms.js):
//   sales       the year's income (売上)            acct:<name>  the deductible amount of that account
//   free        a blank row, named by the builder    misc         雑費 and what the blank rows cannot hold
//   expenses    the sum of the expense boxes         cost0        cost of goods: always 0 for these users
//   gross       sales less cost of goods             net          gross less expenses
//   deduction   the blue special deduction           income       net less the deduction
//   blank       left empty (allowances, family pay)  others       the sum of the "other expenses" rows
// The agency changes the forms every few years: a table names the version it follows.

// 所得税青色申告決算書（一般用）令和5年分以降用, 1ページ 損益計算書 (①〜㊺; the blank rows ㉕〜㉚ and
// the unnamed allowance rows are printed without a label).
export const KESSAN_P1 = [
  { group: '売上（収入）金額' },
  { no: '①', label: '売上（収入）金額（雑収入を含む）', from: 'sales' },
  { group: '売上原価' },
  { no: '②', label: '期首商品（製品）棚卸高', from: 'cost0' },
  { no: '③', label: '仕入金額（製品製造原価）', from: 'cost0' },
  { no: '④', label: '小計（②＋③）', from: 'cost0' },
  { no: '⑤', label: '期末商品（製品）棚卸高', from: 'cost0' },
  { no: '⑥', label: '差引原価（④−⑤）', from: 'cost0' },
  { no: '⑦', label: '差引金額（①−⑥）', from: 'gross' },
  { group: '経費' },
  { no: '⑧', label: '租税公課', from: 'acct:租税公課' },
  { no: '⑨', label: '荷造運賃', from: 'acct:荷造運賃' },
  { no: '⑩', label: '水道光熱費', from: 'acct:水道光熱費' },
  { no: '⑪', label: '旅費交通費', from: 'acct:旅費交通費' },
  { no: '⑫', label: '通信費', from: 'acct:通信費' },
  { no: '⑬', label: '広告宣伝費', from: 'acct:広告宣伝費' },
  { no: '⑭', label: '接待交際費', from: 'acct:接待交際費' },
  { no: '⑮', label: '損害保険料', from: 'acct:損害保険料' },
  { no: '⑯', label: '修繕費', from: 'acct:修繕費' },
  { no: '⑰', label: '消耗品費', from: 'acct:消耗品費' },
  { no: '⑱', label: '減価償却費', from: 'acct:減価償却費' },
  { no: '⑲', label: '福利厚生費', from: 'acct:福利厚生費' },
  { no: '⑳', label: '給料賃金', from: 'acct:給料賃金' },
  { no: '㉑', label: '外注工賃', from: 'acct:外注工賃' },
  { no: '㉒', label: '利子割引料', from: 'acct:利子割引料' },
  { no: '㉓', label: '地代家賃', from: 'acct:地代家賃' },
  { no: '㉔', label: '貸倒金', from: 'acct:貸倒金' },
  { no: '㉕', label: '', from: 'free' },
  { no: '㉖', label: '', from: 'free' },
  { no: '㉗', label: '', from: 'free' },
  { no: '㉘', label: '', from: 'free' },
  { no: '㉙', label: '', from: 'free' },
  { no: '㉚', label: '', from: 'free' },
  { no: '㉛', label: '雑費', from: 'misc' },
  { no: '㉜', label: '計', from: 'expenses' },
  { no: '㉝', label: '差引金額（⑦−㉜）', from: 'net' },
  { group: '各種引当金・準備金等　繰戻額等' },
  { no: '㉞', label: '貸倒引当金', from: 'blank' },
  { no: '㉟', label: '', from: 'blank' },
  { no: '㊱', label: '', from: 'blank' },
  { no: '㊲', label: '計', from: 'blank' },
  { group: '各種引当金・準備金等　繰入額等' },
  { no: '㊳', label: '専従者給与', from: 'blank' },
  { no: '㊴', label: '貸倒引当金', from: 'blank' },
  { no: '㊵', label: '', from: 'blank' },
  { no: '㊶', label: '', from: 'blank' },
  { no: '㊷', label: '計', from: 'blank' },
  { group: '所得金額' },
  { no: '㊸', label: '青色申告特別控除前の所得金額（㉝＋㊲−㊷）', from: 'net' },
  { no: '㊹', label: '青色申告特別控除額', from: 'deduction' },
  { no: '㊺', label: '所得金額（㊸−㊹）', from: 'income' },
];

// 所得税青色申告決算書（一般用）令和5年分以降用, 4ページ 貸借対照表（資産負債調）: the printed rows of
// each side (rows without a name are blank rows). No box numbers are printed on this page.
export const KESSAN_P4_ASSETS = [
  '現金', '当座預金', '定期預金', 'その他の預金', '受取手形', '売掛金', '有価証券', '棚卸資産', '前払金',
  '貸付金', '建物', '建物附属設備', '機械装置', '車両運搬具', '工具器具備品', '土地', '', '', '', '', '', '', '',
];
export const KESSAN_P4_LIABILITIES = [
  '支払手形', '買掛金', '借入金', '未払金', '前受金', '預り金', '', '', '', '', '', '', '', '貸倒引当金',
  '', '', '', '', '', '', '',
];

// 収支内訳書（一般用）令和5年分以降用, 1ページ (①〜㉑; the other expenses are lettered イ〜レ, the
// blank rows ヲ〜タ printed without a label).
export const NAIYAKU_P1 = [
  { group: '収入金額' },
  { no: '①', label: '売上（収入）金額', from: 'sales' },
  { no: '②', label: '家事消費', from: 'cost0' },
  { no: '③', label: 'その他の収入', from: 'cost0' },
  { no: '④', label: '計（①＋②＋③）', from: 'sales' },
  { group: '売上原価' },
  { no: '⑤', label: '期首商品（製品）棚卸高', from: 'cost0' },
  { no: '⑥', label: '仕入金額（製品製造原価）', from: 'cost0' },
  { no: '⑦', label: '小計（⑤＋⑥）', from: 'cost0' },
  { no: '⑧', label: '期末商品（製品）棚卸高', from: 'cost0' },
  { no: '⑨', label: '差引原価（⑦−⑧）', from: 'cost0' },
  { no: '⑩', label: '差引金額（④−⑨）', from: 'gross' },
  { group: '経費' },
  { no: '⑪', label: '給料賃金', from: 'acct:給料賃金' },
  { no: '⑫', label: '外注工賃', from: 'acct:外注工賃' },
  { no: '⑬', label: '減価償却費', from: 'acct:減価償却費' },
  { no: '⑭', label: '貸倒金', from: 'acct:貸倒金' },
  { no: '⑮', label: '地代家賃', from: 'acct:地代家賃' },
  { no: '⑯', label: '利子割引料', from: 'acct:利子割引料' },
  { group: 'その他の経費' },
  { no: 'イ', label: '租税公課', from: 'acct:租税公課' },
  { no: 'ロ', label: '荷造運賃', from: 'acct:荷造運賃' },
  { no: 'ハ', label: '水道光熱費', from: 'acct:水道光熱費' },
  { no: 'ニ', label: '旅費交通費', from: 'acct:旅費交通費' },
  { no: 'ホ', label: '通信費', from: 'acct:通信費' },
  { no: 'ヘ', label: '広告宣伝費', from: 'acct:広告宣伝費' },
  { no: 'ト', label: '接待交際費', from: 'acct:接待交際費' },
  { no: 'チ', label: '損害保険料', from: 'acct:損害保険料' },
  { no: 'リ', label: '修繕費', from: 'acct:修繕費' },
  { no: 'ヌ', label: '消耗品費', from: 'acct:消耗品費' },
  { no: 'ル', label: '福利厚生費', from: 'acct:福利厚生費' },
  { no: 'ヲ', label: '', from: 'free' },
  { no: 'ワ', label: '', from: 'free' },
  { no: 'カ', label: '', from: 'free' },
  { no: 'ヨ', label: '', from: 'free' },
  { no: 'タ', label: '', from: 'free' },
  { no: 'レ', label: '雑費', from: 'misc' },
  { no: '⑰', label: '小計（イ〜レまでの計）', from: 'others' },
  { no: '⑱', label: '経費計（⑪〜⑯までの計＋⑰）', from: 'expenses' },
  { group: '所得金額' },
  { no: '⑲', label: '専従者控除前の所得金額（⑩−⑱）', from: 'net' },
  { no: '⑳', label: '専従者控除', from: 'blank' },
  { no: '㉑', label: '所得金額（⑲−⑳）', from: 'net' },
];

// 所得税及び復興特別所得税の申告書 第一表, the boxes the side income and its withheld tax go in.
// `mode` says for which way of declaring a box is filled: business (white and blue), zatsu, salary
// (always blank here: it comes from the 源泉徴収票) or any. The 令和7年分以降用 form added
// 特定親族特別控除 (㉔), which moved the tax boxes one on: 源泉徴収税額 is ㊾ there and ㊽ before.
const daiichi = (withheld) => [
  { group: '収入金額等' },
  { no: '㋐', label: '事業　営業等', from: 'sales', mode: 'business' },
  { no: '㋔', label: '給与', from: 'salary', mode: 'salary' },
  { no: '㋖', label: '雑　業務', from: 'sales', mode: 'zatsu' },
  { group: '所得金額等' },
  { no: '①', label: '事業　営業等', from: 'income', mode: 'business' },
  { no: '⑥', label: '給与', from: 'salary', mode: 'salary' },
  { no: '⑧', label: '雑　業務', from: 'net', mode: 'zatsu' },
  { no: '⑩', label: '⑦から⑨までの計（雑所得の合計。赤字のときは0）', from: 'zatsuSum', mode: 'zatsu' },
  { group: '税金の計算' },
  { no: withheld, label: '源泉徴収税額', from: 'withheld', mode: 'any' },
];

// The versions of 第一表 by the first tax year they serve, latest first.
export const DAIICHI_VERSIONS = [
  { first: 2025, version: '令和7年分以降用', boxes: daiichi('㊾') },
  { first: 2023, version: '令和5年分以降用', boxes: daiichi('㊽') },
];

export function daiichiFor(year) {
  return DAIICHI_VERSIONS.find((v) => year >= v.first) || DAIICHI_VERSIONS[DAIICHI_VERSIONS.length - 1];
}

// The version of 決算書 and 収支内訳書 the tables above follow; the 令和7年分 forms are still printed
// as 令和5年分以降用.
export const STATEMENT_VERSION = '令和5年分以降用';

// The same return's 第二表, 所得の内訳（所得税及び復興特別所得税の源泉徴収税額）: one row per payer
// who withheld tax; the total goes to 第一表's 源泉徴収税額.
export const DAINI_COLUMNS = ['所得の種類', '種目', '給与などの支払者の名称', '収入金額', '源泉徴収税額'];

// The depreciation table's columns, the same on 決算書 3ページ and 収支内訳書 2ページ (令和5年分以降用).
export const DEP_COLUMNS = [
  '減価償却資産の名称等', '面積又は数量', '取得年月', '㋑ 取得価額（償却保証額）', '㋺ 償却の基礎になる金額',
  '償却方法', '耐用年数', '㋩ 償却率又は改定償却率', '㋥ 本年中の償却期間', '㋭ 本年分の普通償却費（㋺×㋩×㋥）',
  '㋬ 割増（特別）償却費', '㋣ 本年分の償却費合計（㋭＋㋬）', '㋠ 事業専用割合', '㋷ 本年分の必要経費算入額（㋣×㋠）',
  '㋦ 未償却残高（期末残高）', '摘要',
];

// 地代家賃の内訳 and 利子割引料の内訳 (決算書 2ページ, 収支内訳書 2ページ), 売上（収入）金額の明細
// (決算書 3ページ, 収支内訳書 2ページ): the columns the view fills.
export const RENT_COLUMNS = ['支払先の住所・氏名', '賃借物件', '本年中の賃借料・権利金等', '左の賃借料のうち必要経費算入額'];
export const INTEREST_COLUMNS = ['支払先の住所・氏名', '期末現在の借入金等の金額', '本年中の利子割引料', '左のうち必要経費算入額'];
export const CUSTOMER_COLUMNS = ['売上先名', '所在地・登録番号', '売上（収入）金額'];
export const CUSTOMER_ROWS = 4; // the form names the largest four and sums the rest
