// The reminder of near deadlines, shown once after start-up: a status box in the top right corner
// that removes itself after 30 seconds of display time not spent under the pointer.
import { esc } from '../foundation/format.js';
import { upcomingDeadlines } from '../tax/todos.js';
import { fmtDY } from '../tax/dates.js';

export const TOAST_MS = 30000;
const TICK_MS = 500;

const badge = (days) => (days < 0 ? '期限切れ' : days === 0 ? '今日' : `あと${days}日`);

const rowHtml = (x) => `<li class="toast-row${x.days < 0 ? ' late' : ''}"><b class="toast-badge num">${esc(badge(x.days))}</b>
<span class="toast-title">${esc(x.title)}</span>
<span class="toast-sub">${esc(`${fmtDY(x.date)}まで（${x.year}年分）`)}</span></li>`;

export function showDeadlineToast() {
  const items = upcomingDeadlines();
  if (!items.length) return;
  document.getElementById('dueToast')?.remove();

  const el = document.createElement('div');
  el.id = 'dueToast';
  el.className = 'toast';
  el.setAttribute('role', 'status');
  el.innerHTML = `<button type="button" class="toast-close" aria-label="閉じる">×</button>
<p class="toast-head">期限が近い手続きがあります</p>
<ul class="toast-list">${items.map(rowHtml).join('')}</ul>
<button type="button" class="btn toast-open" data-goto="todo">やることを開く</button>
<div class="bar"></div>`;
  // First in the document, so that the keyboard reaches it before the page.
  document.body.prepend(el);

  let rest = TOAST_MS;
  let last = Date.now();
  let hover = false;
  const bar = el.querySelector('.bar');
  let shown = '';
  // The life bar moves in steps; a continuous animation would keep a software-rendered view busy.
  const timer = setInterval(() => {
    if (!el.isConnected) return clearInterval(timer);
    if (hover) return;
    const now = Date.now();
    rest -= now - last;
    last = now;
    if (rest <= 0) return close();
    // Whole seconds left: one repaint a second.
    const life = (Math.ceil(rest / 1000) * 1000 / TOAST_MS).toFixed(3);
    if (life !== shown) bar.style.setProperty('--life', (shown = life));
  }, TICK_MS);
  // A keyboard user whose focus was in the box lands on the tab it leads to, or the one on show.
  function close(goto) {
    clearInterval(timer);
    const focused = el.contains(document.activeElement);
    el.remove();
    const tab = goto || document.querySelector('#tabs [aria-selected="true"]')?.dataset.tab;
    if (focused) document.querySelector(`#tabs [data-tab="${CSS.escape(tab || '')}"]`)?.focus();
  }
  el.addEventListener('mouseenter', () => {
    hover = true;
  });
  el.addEventListener('mouseleave', () => {
    hover = false;
    last = Date.now(); // hovered time never counts
  });
  // The document's navigation still follows the button's data-goto after the toast is gone.
  el.addEventListener('click', (ev) => {
    const btn = ev.target.closest('.toast-close, .toast-open');
    if (btn) close(btn.dataset.goto);
  });
  el.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape') close();
  });
}

export default {
  name: 'toast',
  order: 90,
  afterStart: showDeadlineToast,
};
