// The journal: the double-entry rows of a year's entries. Receipts are taken to land in the
// owner's private account (事業主貸) and costs to be paid with private money (事業主借).
import { S, isDemo } from '../foundation/state.js';
import { isAsset, assetEntries, yearOf, depInYear, deductibleIn } from './depreciation.js';
import { acctOf } from './vocab.js';

export const SALES = '売上高';
export const DRAWINGS = '事業主貸';
export const CONTRIBUTIONS = '事業主借';
export const DEPRECIATION = '減価償却費';

export const assetAccount = (e) => (e.asset.method === 'ikkatsu' ? '一括償却資産' : '工具器具備品');

export const describe = (e) => (e.memo ? `${e.source} ${e.memo}` : String(e.source ?? ''));

// One line of the journal. `kind` says what the line books, for the files of other accounting
// programs that need it for the consumption-tax class: 'sale', 'cost', 'asset' (an acquisition),
// 'dep' (the year-end write-off) or 'private' (the private share of a write-off).
const line = (kind, entry, date, debit, amount, credit, text) => ({ kind, entry, date, debit, amount, credit, text });

// Items in the order of their date texts; items of one date keep their order (sort is stable).
export const sortByDate = (items) => [...items].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));

// The lines of the entries `list` of year Y, in date order, then the year-end depreciation of
// every stored asset.
export function journalLines(list, Y = S.year) {
  const y = Number(Y);
  const out = [];
  for (const e of sortByDate(list)) {
    const D = describe(e);
    if (e.kind === 'income') {
      out.push(line('sale', e, e.date, DRAWINGS, e.amount, SALES, D));
    } else if (isAsset(e)) {
      out.push(line('asset', e, e.date, assetAccount(e), e.amount, CONTRIBUTIONS, D + '（取得）'));
    } else {
      const d = deductibleIn(e, y);
      if (d === 0) continue;
      const share = e.ratio !== 100 && e.ratio != null ? `（事業割合${e.ratio}%）` : '';
      out.push(line('cost', e, e.date, acctOf(e), d, CONTRIBUTIONS, D + share));
    }
  }
  if (isDemo()) return out;
  const end = `${y}-12-31`;
  for (const e of assetEntries()) {
    if (!(yearOf(e) <= y)) continue;
    const all = depInYear(e, y);
    if (all === 0) continue;
    const d = deductibleIn(e, y);
    const A = assetAccount(e);
    const D2 = describe(e) + `（${y}年分の償却）`;
    if (d !== 0) out.push(line('dep', e, end, DEPRECIATION, d, A, D2));
    if (all - d > 0) out.push(line('private', e, end, DRAWINGS, all - d, A, D2 + '（私用分）'));
  }
  return out;
}

// Rows [date, debit account, debit amount, credit account, credit amount, description]: the
// journal as the app shows it and writes its CSV.
export function journal(list, Y = S.year) {
  return journalLines(list, Y).map((l) => [l.date, l.debit, l.amount, l.credit, l.amount, l.text]);
}
