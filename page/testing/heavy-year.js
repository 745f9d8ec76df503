// Entries of a heavy year for the screen tests of long lists: entry i of 2026, dated so that the
// year runs through all twelve months, two a day at most in id order; two in three are income.
const pad = (n) => String(n).padStart(2, '0');

export function yearEntry(i) {
  const income = i % 3 !== 0;
  return {
    id: 'p' + String(i).padStart(4, '0'),
    date: `2026-${pad(1 + (i % 12))}-${pad(1 + (Math.floor(i / 12) % 28))}`,
    kind: income ? 'income' : 'expense',
    source: income ? 'アフィリエイト' : 'ドメイン・サーバー',
    memo: `メモ${i}`, currency: 'JPY', foreign: null, fx: null, amount: 100 + i, ratio: 100, withholding: 0, evidence: '',
    ...(income ? {} : { account: '通信費' }),
  };
}
