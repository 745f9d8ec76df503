// Long lists a page at a time: a table of thousands of rows costs seconds of style and layout, so
// the page holds one page of rows and a pager under it moves to the next or the previous one.
import { $, esc, grouped } from '../foundation/format.js';

// The part of `count` rows to show for a wanted page, held to the pages there are.
export function pageSpan(count, page, size) {
  const pages = Math.max(1, Math.ceil(count / size));
  const at = Math.min(Math.max(0, Math.trunc(page) || 0), pages - 1);
  return { page: at, pages, from: at * size, to: Math.min(count, (at + 1) * size) };
}

// The range on show, as "101〜200件目（全3,000件）".
export function spanText(span, count, unit) {
  return `${grouped(span.from + 1)}〜${grouped(span.to)}${unit}目（全${grouped(count)}${unit}）`;
}

// The pager's markup; `label` names it for assistive technology.
export function pagerMarkup(id, label) {
  return `<div class="pager" id="${esc(id)}" role="group" aria-label="${esc(label)}" hidden>
<button type="button" class="btn" data-page="-1"></button><span class="pager-at"></span><button type="button" class="btn" data-page="1"></button>
</div>`;
}

// One page of a list of `count` rows: its span, drawn in the pager `el`, and the list's name
// `title` with the part on show, for the caption that assistive technology reads.
export function showPage(el, count, page, size, unit, title) {
  const span = pageSpan(count, page, size);
  drawPager(el, span, count, size, unit);
  return { span, caption: span.pages > 1 ? `${title} ${spanText(span, count, unit)}` : title };
}

// Shows where the list is, or hides the pager when all rows fit on one page.
export function drawPager(el, span, count, size, unit) {
  el.hidden = span.pages < 2;
  if (el.hidden) return;
  const [prev, next] = el.querySelectorAll('[data-page]');
  const after = count - span.to;
  prev.textContent = `前の${grouped(Math.min(size, span.from) || size)}${unit}`;
  next.textContent = `次の${grouped(Math.min(size, after) || size)}${unit}`;
  prev.disabled = span.page === 0;
  next.disabled = span.page === span.pages - 1;
  el.querySelector('.pager-at').textContent = spanText(span, count, unit);
}

// A press moves by one page; `turn(step)` draws the list and returns the element that takes the
// focus (the list itself, so that the keyboard goes on with its first row).
export function setupPager(el, turn) {
  el.addEventListener('click', (ev) => {
    const btn = ev.target.closest('[data-page]');
    if (!btn || btn.disabled) return;
    const target = turn(Number(btn.dataset.page));
    if (!target) return;
    target.focus({ preventScroll: true });
    if (target.getBoundingClientRect().top < 0) target.scrollIntoView({ block: 'start' });
  });
}

// A paged table: the page on show, which goes back to the first when `key` (a list of values,
// compared one by one) changes. ids: { pager, body, caption, scroll, table }; `html` gives the
// rows' markup; `redraw` draws the list again after a turn.
export function pagedTable(ids, { size, unit, title, html, redraw }) {
  let page = 0;
  let shown = null;
  return {
    show(rows, key) {
      if (!shown || key.length !== shown.length || key.some((k, i) => k !== shown[i])) page = 0;
      shown = key;
      const { span, caption } = showPage($(ids.pager), rows.length, page, size, unit, title);
      page = span.page;
      $(ids.body).innerHTML = html(rows.slice(span.from, span.to));
      $(ids.caption).textContent = caption;
    },
    turn(step) {
      page += step;
      redraw();
      $(ids.scroll).scrollTop = 0;
      return $(ids.table);
    },
  };
}
