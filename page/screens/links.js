import { esc } from '../foundation/format.js';

// Outside addresses. Links open in the user's browser through the bridge, never in the view.
export const FILE_URL = {
  nta: 'https://www.keisan.nta.go.jp/',
  mfApp: 'https://biz.moneyforward.com/support/ca-app/',
  mfCloud: 'https://biz.moneyforward.com/tax_return/',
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
