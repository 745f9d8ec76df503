// The sample entries the screens show in sample mode (no entry stored yet).
import { S, isDemo } from '../foundation/state.js';
import { yearEntries } from '../model/totals.js';

const sample = (e) => Object.freeze(e);

// Never stored in the store document.
export const DEMO = Object.freeze([
  sample({ id: 'd1', date: '2026-10-12', kind: 'income', source: 'ゲーム・アプリ販売（itch.ioなど）', memo: '投げ銭（サンプル）', currency: 'USD', foreign: 42, fx: 149.1, amount: 6262, ratio: 100, withholding: 0, evidence: 'itch.io 売上CSV' }),
  sample({ id: 'd2', date: '2026-10-20', kind: 'expense', source: 'ドメイン・サーバー', account: '通信費', memo: 'ドメイン（サンプル）', currency: 'JPY', amount: 1650, ratio: 100, withholding: 0, evidence: '領収書PDF' }),
  sample({ id: 'd3', date: '2026-11-05', kind: 'expense', source: 'AIツール利用料', account: '通信費', memo: '月額プラン（サンプル）', currency: 'JPY', amount: 3000, ratio: 50, withholding: 0, evidence: '請求メール' }),
  sample({ id: 'd4', date: '2026-11-30', kind: 'income', source: 'コンテンツ販売（noteなど）', memo: '有料記事（サンプル）', currency: 'JPY', amount: 18000, ratio: 100, withholding: 0, evidence: 'note 売上明細' }),
]);

// The entries the screens show for the selected year.
export function viewEntries() {
  if (!isDemo()) return yearEntries(S.year);
  const y = String(S.year);
  return DEMO.filter((e) => e.date.slice(0, 4) === y);
}
