// The year's journal as an accounting program imports it: the journal's lines, each with its
// accounts by the program's names and its consumption-tax class, written in the program's
// layout (accounting-programs.js) in Shift_JIS with CR LF after every row.
//
// No apostrophe goes in front of a text that a spreadsheet would run as a formula: the file is
// for the program's import, which takes each cell as it is, and the apostrophe would end up in the
// books' 摘要. Line breaks and other control characters in a text become one space, since none of
// the programs takes a line break inside a journal row.
import { taxClassOf, OUTSIDE } from '../tax/consumption-class.js';
import { PROGRAMS } from './accounting-programs.js';
import { sjis } from './sjis.js';

const COMMA = 0x2c;
const QUOTE = 0x22;
const CRLF = [0x0d, 0x0a];

const CONTROLS = /[\u0000-\u001f\u007f\u0085\u2028\u2029]+/g;
export const oneLine = (s) => String(s ?? '').replace(CONTROLS, ' ');

// One cell's bytes, quoted (RFC 4180) when they hold a comma or a quote. Neither byte can be the
// second byte of a double-byte character, so the bytes are searched as they are.
function cellBytes(out, bytes) {
  let quote = false;
  for (const b of bytes) if (b === COMMA || b === QUOTE) quote = true;
  if (!quote) {
    for (const b of bytes) out.push(b);
    return;
  }
  out.push(QUOTE);
  for (const b of bytes) {
    out.push(b);
    if (b === QUOTE) out.push(QUOTE);
  }
  out.push(QUOTE);
}

// The program's name for an account: its own default name, else the account's own name.
export const accountIn = (p, name) => (Object.hasOwn(p.accounts, name) ? p.accounts[name] : name);

// The accounts of the lines that the program does not have at first: the user creates them there
// before importing, or the import asks what they are.
export function accountsToCreate(p, lines) {
  const known = new Set(Object.values(p.accounts));
  const out = new Set();
  for (const l of lines) {
    for (const a of [accountIn(p, l.debit), accountIn(p, l.credit)]) if (!known.has(a)) out.add(a);
  }
  return [...out];
}

function taxText(p, cls) {
  if (cls.side === 'sale') return p.tax.sale(cls.rate);
  if (cls.side === 'purchase') return p.tax.purchase(cls.rate, cls.invoice);
  return p.tax.outside;
}
const invoiceText = (p, cls) => (p.tax.invoice && cls.side === 'purchase' ? p.tax.invoice(cls.invoice) : '');

// The line records of the file: one per journal line, a line above the program's largest amount
// split into several of the same accounts. taxableOn(date): whether the user is a taxable business.
export function records(p, lines, taxableOn) {
  const out = [];
  for (const l of lines) {
    if (!(l.amount > 0)) continue;
    const cls = taxClassOf(l, taxableOn(l.date));
    const sale = cls.side === 'sale';
    const debitCls = sale ? OUTSIDE : cls;
    const creditCls = sale ? cls : OUTSIDE;
    const base = {
      date: l.date.replaceAll('-', '/'),
      closing: l.kind === 'dep' || l.kind === 'private' ? p.closing : '',
      debit: accountIn(p, l.debit),
      debitTax: taxText(p, debitCls),
      debitInvoice: invoiceText(p, debitCls),
      credit: accountIn(p, l.credit),
      creditTax: taxText(p, creditCls),
      creditInvoice: invoiceText(p, creditCls),
      text: oneLine(l.text),
    };
    const max = p.maxAmount ?? Infinity;
    for (let left = l.amount; left > 0; left -= max) out.push({ ...base, amount: Math.min(left, max) });
  }
  out.forEach((r, i) => (r.no = i + 1));
  return out;
}

// How many files the records take.
export const partsOf = (p, n) => (p.maxRows ? Math.max(1, Math.ceil(n / p.maxRows)) : 1);

// { bytes, rows, replacedRows, cutRows }: part `part` (from 0) of the records as the file's bytes;
// replacedRows counts the rows in which a character Shift_JIS lacks became "?", cutRows those whose
// description was cut to the program's length.
export function fileBytes(p, recs, part = 0) {
  const size = p.maxRows ?? recs.length;
  const rows = recs.slice(part * size, (part + 1) * size);
  const out = [];
  // Accounts, tax classes and dates repeat from row to row: each is encoded once.
  const seen = new Map();
  const encode = (cell, key) => {
    if (key === 'text') return sjis(cell, p.textMax);
    let enc = seen.get(cell);
    if (!enc) seen.set(cell, (enc = sjis(cell)));
    return enc;
  };
  const row = (cells) => {
    let replaced = false;
    let cut = false;
    cells.forEach((cell, i) => {
      if (i) out.push(COMMA);
      const enc = encode(cell, p.columns[i][1]);
      if (enc.replaced) replaced = true;
      if (enc.cut) cut = true;
      cellBytes(out, enc.bytes);
    });
    out.push(...CRLF);
    return { replaced, cut };
  };
  if (p.header) row(p.columns.map(([name]) => name));
  let replacedRows = 0;
  let cutRows = 0;
  for (const r of rows) {
    const cells = p.columns.map(([, key]) => (key === '' ? '' : key[0] === '=' ? key.slice(1) : String(r[key])));
    const o = row(cells);
    if (o.replaced) replacedRows++;
    if (o.cut) cutRows++;
  }
  return { bytes: Uint8Array.from(out), rows: rows.length, replacedRows, cutRows };
}

export const fileName = (p, Y, part, parts) => (parts > 1 ? `${p.file}_${Y}_${part + 1}.csv` : `${p.file}_${Y}.csv`);

export const programOf = (id) => (Object.hasOwn(PROGRAMS, id) ? PROGRAMS[id] : null);
