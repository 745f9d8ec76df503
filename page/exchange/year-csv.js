// The CSV files of the selected year: the records, the journal and the general ledger. Their
// columns and names are what users import elsewhere, so they stay exactly as they are.
import { S } from '../foundation/state.js';
import { yearEntries, bizOf } from '../model/totals.js';
import { expAcct } from '../model/vocab.js';
import { deductibleIn, assetLabel } from '../model/depreciation.js';
import { journal, sortByDate, SALES } from '../model/journal.js';
import { toCsv, csvLine, csvCell as cell, BOM } from './csv.js';

export const CSV_NAME = {
  records: (y) => `tamarino_${y}.csv`,
  journal: (y) => `shiwakecho_${y}.csv`,
  ledger: (y) => `sokanjo-motocho_${y}.csv`,
  evidence: (y) => `shoukou_${y}.csv`,
};

const RECORD_HEAD = [
  '日付', '区分', '事業', '収益元・支払先', '勘定科目', '内容', '通貨', '外貨額', 'TTM', '円換算',
  '経費の割合%', '経費算入額（この年）', '経費にするしかた', '差し引かれた税', '証拠書類',
];
const JOURNAL_HEAD = ['日付', '借方科目', '借方金額', '貸方科目', '貸方金額', '摘要'];
const LEDGER_HEAD = ['勘定科目', '日付', '相手科目', '借方', '貸方', '残高', '摘要'];
const EVIDENCE_HEAD = ['日付', '金額', '取引先', '区分', '内容', 'ファイル', 'SHA-256'];

const RECORD_HEAD_LINE = csvLine(RECORD_HEAD);

// One records line as one template: the file is built on every export of a year of thousands
// of entries. The fixed texts need no quoting; every stored value passes `cell`.
function recordLine(e, Y) {
  const wh = e.withholding ? cell(e.withholding) : '';
  if (e.kind !== 'expense') {
    return `${cell(e.date)},収入,${cell(bizOf(e))},${cell(e.source)},${SALES},${cell(e.memo)},${cell(e.currency)},${cell(e.foreign)},${cell(e.fx)},${cell(e.amount)},,,${assetLabel(e)},${wh},${cell(e.evidence)}`;
  }
  return `${cell(e.date)},経費,${cell(bizOf(e))},${cell(e.source)},${cell(expAcct(e))},${cell(e.memo)},${cell(e.currency)},${cell(e.foreign)},${cell(e.fx)},${cell(e.amount)},${cell(e.ratio)},${deductibleIn(e, Y)},${assetLabel(e)},${wh},${cell(e.evidence)}`;
}

// Stored entries only: the sample entries never leave the page.
export function csv(list = yearEntries(S.year), Y = Number(S.year)) {
  let out = BOM + RECORD_HEAD_LINE;
  for (const e of sortByDate(list)) out += '\r\n' + recordLine(e, Y);
  return out;
}

// Each file takes the year's stored entries from a caller that has them at hand.
const yearJournal = (list = yearEntries(S.year)) => journal(list, Number(S.year));

export function journalCsv(list) {
  return toCsv([JOURNAL_HEAD, ...yearJournal(list)]);
}

// Lines of every account in the journal, in the order the accounts first occur. The balance
// column shows the size of the running balance, without sign or side.
export function ledgerRows(rows) {
  const accounts = new Map();
  const add = (acct, line) => {
    let lines = accounts.get(acct);
    if (!lines) accounts.set(acct, (lines = []));
    lines.push(line);
  };
  for (const [date, debit, dAmt, credit, cAmt, text] of rows) {
    add(debit, { date, other: credit, debit: dAmt, credit: '', text });
    add(credit, { date, other: debit, debit: '', credit: cAmt, text });
  }
  const out = [];
  for (const [acct, lines] of accounts) {
    let balance = 0;
    for (const l of sortByDate(lines)) {
      balance += (l.debit || 0) - (l.credit || 0);
      out.push([acct, l.date, l.other, l.debit, l.credit, Math.abs(balance), l.text]);
    }
  }
  return out;
}

export function ledgerCsv(list) {
  return toCsv([LEDGER_HEAD, ...ledgerRows(yearJournal(list))]);
}

// The index of the evidence files for the tax office: one row per file, by transaction date.
export function evidenceRows(entries) {
  const rows = [];
  for (const e of sortByDate(entries)) {
    for (const f of e.files || []) {
      rows.push([e.date, e.amount, e.source, e.kind === 'expense' ? '経費' : '収入', e.memo, f.path, f.sha256]);
    }
  }
  return rows;
}

export function evidenceCsv(list = yearEntries(S.year)) {
  return toCsv([EVIDENCE_HEAD, ...evidenceRows(list)]);
}
