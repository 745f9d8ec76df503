// The journal of a year for an accounting program: the file's name and bytes, and what the user
// should know before importing it (accounts to create there, characters replaced, the split).
import { yc } from '../foundation/store.js';
import { journalLines } from '../model/journal.js';
import { taxableOn } from '../tax/consumption-class.js';
import { taxableByBase } from '../tax/judge.js';
import { sjis } from './sjis.js';
import { records, fileBytes, partsOf, fileName, accountsToCreate, programOf } from './accounting-file.js';

// { name, bytes, rows, parts, part, replacedRows, cutRows, create, taxable } for the stored
// entries `list` of year Y; `part` (from 0) picks the file when the program takes fewer rows.
export function accountingExport(id, list, Y, part = 0) {
  const p = programOf(id);
  if (!p) return null;
  const y = Number(Y);
  const c = yc(y);
  const byBase = taxableByBase(y);
  const at = (date) => taxableOn(date, c, byBase);
  const lines = journalLines(list, y);
  const recs = records(p, lines, at);
  const parts = partsOf(p, recs.length);
  const k = Math.min(Math.max(0, part), parts - 1);
  const f = fileBytes(p, recs, k);
  return {
    name: fileName(p, y, k, parts),
    ...f,
    total: recs.length,
    parts,
    part: k,
    create: accountsToCreate(p, lines),
    taxable: byBase || !!c.invoice,
  };
}

// The notes beside the button, as plain texts (the screen escapes them).
export function exportNotes(id, r) {
  const p = programOf(id);
  const notes = [];
  if (r.total === 0) return ['この年の仕訳はありません。空のファイルになります。'];
  if (r.parts > 1) {
    notes.push(`${p.program}は1ファイル${p.maxRows.toLocaleString('ja-JP')}行までのため、${r.total.toLocaleString('ja-JP')}行を${r.parts}個のファイルに分けます（このファイルは${r.part + 1}個目・${r.rows.toLocaleString('ja-JP')}行）。`);
  } else {
    notes.push(`${p.label}の形式（Shift_JIS）で、仕訳は${r.rows.toLocaleString('ja-JP')}行です。`);
  }
  notes.push(r.taxable
    ? '消費税の課税事業者として、売上と経費に10%（記録で軽減税率とした分は8%）の税区分を付けています。'
    : '消費税の課税事業者ではないため、税区分はすべて「対象外」です。');
  if (r.create.length) notes.push(`取り込む前に${p.program}で作っておく勘定科目: ${r.create.join('、')}`);
  const long = p.accountMax ? r.create.filter((a) => sjis(a).bytes.length > p.accountMax) : [];
  if (long.length) notes.push(`${p.program}の勘定科目名は全角${p.accountMax / 2}文字までです。先に短い名前に変えてください: ${long.join('、')}`);
  if (r.replacedRows) notes.push(`Shift_JISで書けない文字（絵文字など）を「?」にした行が${r.replacedRows}行あります。`);
  if (r.cutRows) notes.push(`摘要が長いため、${p.textMax}バイト（全角${p.textMax / 2}文字）までに縮めた行が${r.cutRows}行あります。`);
  return notes;
}
