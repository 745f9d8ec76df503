// Whole-yen helpers shared by the bookkeeping model.

// A finite number, or 0 for anything else (missing, text, NaN).
export const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// Nearest whole yen with halves rounded away from zero, so -2.5 gives -3 like 2.5 gives 3.
// Math.round alone would turn -2.5 into -2.
export const roundYen = (v) => (v < 0 ? -Math.round(-v) : Math.round(v));
