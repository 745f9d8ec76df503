// The consumption-tax class of a journal line, in words of no accounting program: each program's
// layout names it its own way. A user who is neither registered for invoices nor taxable by the
// base period books every line outside the tax.
import { srcType } from '../model/vocab.js';
import { deductibleShareOn } from './invoice-transition.js';

// From this day a purchase is fully deductible only with a qualified invoice (インボイス制度).
export const INVOICE_START = '2023-10-01';
export const STANDARD_RATE = 10;
export const REDUCED_RATE = 8;

// Accounts whose costs carry no consumption tax (taxes and dues; the write-off moves book value).
const OUTSIDE_ACCOUNTS = new Set(['租税公課', '減価償却費']);

export const OUTSIDE = Object.freeze({ side: 'outside' });

// Whether the user is a taxable business on `date`: by the base period's sales for the whole
// year, or by the invoice registration from its first day (the whole year when none is given).
export function taxableOn(date, c, byBase) {
  if (byBase) return true;
  if (!c || !c.invoice) return false;
  return !c.invoiceFrom || String(date) >= c.invoiceFrom;
}

const rateOf = (e) => (e && e.taxRate === REDUCED_RATE ? REDUCED_RATE : STANDARD_RATE);

// { side: 'outside' } or { side: 'sale', rate } or { side: 'purchase', rate, invoice } where
// invoice is 'qualified' (a qualified invoice, or any purchase before the invoice system),
// 'none' (before it: no invoice asked) or the share still deductible from an unregistered seller
// under the transitional measure. A purchase that nothing of can be deducted any more is booked
// outside the tax: that is what it comes to in the return.
export function taxClassOf(line, taxable) {
  if (!taxable) return OUTSIDE;
  const e = line.entry;
  if (line.kind === 'sale') {
    // Income from operators abroad is what the app leaves out of the consumption tax.
    return srcType(e.source) === 'overseas' ? OUTSIDE : { side: 'sale', rate: rateOf(e) };
  }
  if (line.kind !== 'cost' && line.kind !== 'asset') return OUTSIDE;
  if (OUTSIDE_ACCOUNTS.has(line.debit)) return OUTSIDE;
  const rate = rateOf(e);
  if (line.date < INVOICE_START) return { side: 'purchase', rate, invoice: 'none' };
  if (e.sellerRegistered !== false) return { side: 'purchase', rate, invoice: 'qualified' };
  const share = deductibleShareOn(line.date);
  return share > 0 ? { side: 'purchase', rate, invoice: share } : OUTSIDE;
}
