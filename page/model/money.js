// Whole-yen helpers shared by the bookkeeping model.

// A finite number, or 0 for anything else (missing, text, NaN).
export const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// Nearest whole yen, halves upwards (2.5 gives 3, -2.5 gives -2), the same rule as the yen format.
export const roundYen = (v) => Math.round(v);
