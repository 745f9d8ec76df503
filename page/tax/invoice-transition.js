// Share of the consumption tax on a purchase from a seller who is not invoice-registered that
// the buyer may still deduct, by the purchase's date. 平成28年改正法附則52条・53条 (インボイス制度の経過措置).
export const INVOICE_TRANSITION = [
  { from: '2023-10-01', to: '2026-09-30', deductible: 0.8 },
  { from: '2026-10-01', to: '2028-09-30', deductible: 0.7 },
  { from: '2028-10-01', to: '2030-09-30', deductible: 0.5 },
  { from: '2030-10-01', to: '2031-09-30', deductible: 0.3 },
];

// The row in force on a YYYY-MM-DD date, or null (before the invoice system or after the
// measure ran out: nothing deductible).
export function invoiceTransitionOn(date) {
  const d = String(date ?? '').slice(0, 10);
  return INVOICE_TRANSITION.find((r) => r.from <= d && d <= r.to) ?? null;
}

// Deductible share on a date: 0 when no transitional row applies.
export const deductibleShareOn = (date) => invoiceTransitionOn(date)?.deductible ?? 0;
