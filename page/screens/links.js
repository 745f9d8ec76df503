import { esc } from '../foundation/format.js';

// Outside addresses. Links open in the user's browser through the bridge, never in the view.
export const FILE_URL = {
  nta: 'https://www.keisan.nta.go.jp/',
  mfApp: 'https://biz.moneyforward.com/support/ca-app/',
  mfCloud: 'https://biz.moneyforward.com/tax_return/',
  // The tax agency's sample rules, with the one for sole proprietors on keeping electronic data.
  ntaRules: 'https://www.nta.go.jp/law/joho-zeikaishaku/sonota/jirei/0021006-031.htm',
};

// Referral addresses; the page ships without any.
export const AFF = {
  mfApp: '',
  mfCloud: '',
};

// A link that opens outside; a referral is also marked as sponsored.
export function outLink(url, label, cls = '', sponsored = false) {
  const rel = sponsored ? 'noopener noreferrer sponsored' : 'noopener noreferrer';
  return `<a href="${esc(url)}" target="_blank" rel="${rel}"${cls ? ` class="${esc(cls)}"` : ''}>${esc(label)}</a>`;
}
