// Ledger screen: the year's entries newest first, the business switch, the filter select, the
// search by date, amount and counterparty, the sums of what is listed, the rows' evidence files
// and the row buttons (copy and edit belong to the entry form, delete is here).
import { S, deleteEntry, rerender } from '../foundation/state.js';
import { entryById } from '../foundation/entry-change.js';
import { $, esc, yen } from '../foundation/format.js';
import { isFx, fxText, expAcct, DEP_ACCT } from '../model/vocab.js';
import { carryAssets, deductibleIn, assetLabel, ASSET_MIN } from '../model/depreciation.js';
import { totals, bizNames, bizOf, inBiz, ALL_BIZ, NO_BIZ, NO_BIZ_LABEL } from '../model/totals.js';
import { readSearch, searchActive, passSearch } from '../model/search.js';
import { retire } from './attach.js';
import { clipMark, fileLink } from './evidence.js';
import { pagerMarkup, showPage, setupPager } from './pager.js';
import { perList } from '../model/per-entries.js';

export const ALL = '*';
const DISARM_MS = 3000;
const COLS = 9;
// Rows on one page of the list: the page holds only these, however many entries the year has.
// About two window heights; each row's style and layout (three buttons in it) is most of what
// showing the list costs, so a page of 50 made a full year's tab half as dear again as a year of 30.
export const LEDGER_PAGE = 30;
const SEARCH_IDS = { from: 'searchFrom', to: 'searchTo', min: 'searchMin', max: 'searchMax', party: 'searchParty' };

// The filter options of a list, as [value, label] pairs. Accounts are the booking accounts the
// table shows (a depreciated PC is found under 減価償却費, not under the account it was typed with).
export function ledgerFilterOptions(list) {
  const out = [
    [ALL, 'すべての記録'],
    ['k:income', '収入だけ'],
    ['k:expense', '経費だけ'],
  ];
  const sources = new Set();
  const accounts = new Set();
  for (const e of list) {
    if (typeof e.source === 'string' && e.source !== '') sources.add(e.source);
    if (e.kind === 'expense') accounts.add(expAcct(e));
  }
  for (const s of sources) out.push(['s:' + s, '収益元・支払先：' + s]);
  for (const a of accounts) out.push(['a:' + a, '勘定科目：' + a]);
  return out;
}

export function passFilter(e, v) {
  if (v == null || v === ALL) return true;
  const test = v.slice(0, 2);
  const value = v.slice(2);
  if (test === 'k:') return e.kind === value;
  if (test === 's:') return e.source === value;
  if (test === 'a:') return e.kind === 'expense' && expAcct(e) === value;
  return true;
}

// The business names of the switch: the settings' list, then those found on the entries.
export function ledgerBizNames(list) {
  return bizNames(list).filter((n) => n !== NO_BIZ);
}

// Carried-over depreciation belongs to the sums only when the filter can hold depreciation.
const CARRY_FILTERS = new Set([ALL, 'k:expense', 'a:' + DEP_ACCT]);

// Newest first; entries of one day keep their stored order (the sort is stable).
export function sortRows(list) {
  return [...list].sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}

// The first place in `sorted` (newest first) for an entry of `date` stored after all of them.
function placeAfter(sorted, date) {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid].date < date) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Entries added at the end of a year's list beyond this many are sorted with the rest.
const PLACE_MAX = 16;

// The order of a year's list after a change of a few entries (step: see followChange), from the
// order before it: entries removed, entries added after all others, or entries replaced by ones
// of the same date. null for any other change.
export function followSorted(sorted, { sub, from, out, inn }) {
  if (!inn.length) {
    const left = new Map();
    for (const e of out) left.set(e, (left.get(e) || 0) + 1);
    return sorted.filter((e) => {
      const n = left.get(e);
      if (!n) return true;
      left.set(e, n - 1);
      return false;
    });
  }
  if (!out.length && from === sub.length && inn.length <= PLACE_MAX) {
    const next = [...sorted];
    for (const e of inn) next.splice(placeAfter(next, e.date), 0, e);
    return next;
  }
  if (out.length === inn.length && out.every((e, i) => e.date === inn[i].date)) {
    const next = [...sorted];
    out.forEach((e, i) => (next[next.indexOf(e)] = inn[i]));
    return next;
  }
  return null;
}

// A stored year's list is read-only until the entries change, which brings another list: its
// order, filter options and businesses are found once, not at every keystroke of a search, and
// its order after a change is found from the order before.
const sortedOf = perList(sortRows, followSorted);
const optionsOf = perList(ledgerFilterOptions);
const bizCountsOf = perList(bizCounts, followBizCounts);

// How many entries of the list each business has.
export function bizCounts(list) {
  const out = new Map();
  for (const e of list) {
    const b = bizOf(e);
    out.set(b, (out.get(b) || 0) + 1);
  }
  return out;
}

// The counts after a change (step: see followChange) from the counts before it.
export function followBizCounts(counts, { out, inn }) {
  const next = new Map(counts);
  for (const e of out) {
    const b = bizOf(e);
    const n = next.get(b) - 1;
    if (n > 0) next.set(b, n);
    else next.delete(b);
  }
  for (const e of inn) {
    const b = bizOf(e);
    next.set(b, (next.get(b) || 0) + 1);
  }
  return next;
}

// `shown` (part of `list`, in its order) newest first: the sorted list with what is not shown left out.
function sortShown(list, shown) {
  const sorted = sortedOf(list);
  if (shown.length === list.length) return sorted;
  const keep = new Set(shown);
  return sorted.filter((e) => keep.has(e));
}

function bizBar(list, names) {
  if (!names.length) return '';
  const counts = bizCountsOf(list);
  const count = (v) => (v === ALL_BIZ ? list.length : counts.get(v) || 0);
  const btn = (v, label) =>
    `<button type="button" class="seg-btn" data-bizview="${esc(v)}" aria-pressed="${S.bizView === v}">${esc(label)}<span class="n">${count(v)}</span></button>`;
  const buttons = [btn(ALL_BIZ, 'すべて'), ...names.map((n) => btn(n, n))];
  if (counts.has(NO_BIZ)) buttons.push(btn(NO_BIZ, NO_BIZ_LABEL));
  return `<span class="biz-lbl">事業：</span>${buttons.join('')}`;
}

function sums(t, filtered) {
  let html = `<span>収入 <b>${yen(t.income)}</b></span><span>経費 <b>${yen(t.expense)}</b></span><span>所得 <b>${yen(t.profit)}</b></span>`;
  if (t.carryDep !== 0) html += `<small>（前年までに買った資産の償却費 ${yen(t.carryDep)} を含む）</small>`;
  if (filtered) html += '<small>絞り込み中の合計です。判定はすべての記録で行います。</small>';
  return html;
}

function deductCell(e, Y) {
  if (e.kind !== 'expense') return '—';
  let html = yen(deductibleIn(e, Y));
  const ratio = typeof e.ratio === 'number' ? e.ratio : 100;
  if (ratio !== 100) html += `<small>${esc(ratio)}%</small>`;
  if (e.asset) html += `<small>${esc(assetLabel(e))}</small>`;
  else if (e.amount >= ASSET_MIN) html += '<small>10万円以上：経費にするしかたを選べます（編集）</small>';
  return html;
}

// The file names of an entry sit in a row of their own under it, shown by the clip. Clips the user
// opened stay open when the list is drawn again.
const openClips = new Set();
const filesRowId = (e) => 'files-' + e.id;

function filesRow(e, open) {
  const items = e.files.map((f) => `<li>${fileLink(f)}</li>`).join('');
  return (
    `<tr class="files-row" id="${esc(filesRowId(e))}"${open ? '' : ' hidden'}><td colspan="${COLS}">` +
    `<ul class="clip-files" aria-label="${esc(e.date)}の記録の添付ファイル">${items}</ul></td></tr>`
  );
}

function showFiles(el) {
  const open = el.getAttribute('aria-expanded') !== 'true';
  if (open) openClips.add(el.dataset.clip);
  else openClips.delete(el.dataset.clip);
  el.setAttribute('aria-expanded', String(open));
  el.closest('tr').classList.toggle('open', open);
  const list = document.getElementById(el.getAttribute('aria-controls'));
  if (list) list.hidden = !open;
}

function row(e, Y, demo) {
  const id = esc(e.id);
  const hasFiles = Array.isArray(e.files) && e.files.length > 0;
  const open = hasFiles && openClips.has(e.id);
  const expense = e.kind === 'expense';
  let who = esc(e.source);
  if (expense) who += `<small>${esc(expAcct(e))}</small>`;
  if (bizOf(e) !== NO_BIZ) who += `<small>事業：${esc(e.biz)}</small>`;
  let what = esc(e.memo);
  if (isFx(e)) what += `<small class="num">${esc(fxText(e))}</small>`;
  const wh = typeof e.withholding === 'number' && e.withholding !== 0 ? yen(e.withholding) : '—';
  const buttons = demo
    ? ''
    : `<button type="button" class="btn small" data-dup="${id}" title="同じ内容で翌月分を作る">複製</button>` +
      `<button type="button" class="btn small" data-edit="${id}">編集</button>` +
      `<button type="button" class="btn small danger" data-del="${id}">削除</button>`;
  return (
    `<tr${rowClass(demo, open)}><td class="num nw">${esc(e.date)}</td>` +
    `<td>${expense ? '<span class="pill out">経費</span>' : '<span class="pill in">収入</span>'}</td>` +
    `<td class="stack who">${who}</td><td class="stack what">${what}</td>` +
    `<td class="r num nw">${yen(e.amount)}</td><td class="r stack nw-first">${deductCell(e, Y)}</td>` +
    `<td class="r num nw">${wh}</td><td><small>${esc(e.evidence)}</small>${hasFiles ? clipMark(e.files, e.id, filesRowId(e), open) : ''}</td><td>${buttons ? `<div class="row-btns">${buttons}</div>` : ''}</td></tr>` +
    (hasFiles ? filesRow(e, open) : '')
  );
}

function rowClass(demo, open) {
  const names = [demo && 'demo-row', open && 'open'].filter(Boolean);
  return names.length ? ` class="${names.join(' ')}"` : '';
}

// Options are rebuilt only when they change: a select in use is not disturbed.
function fillFilter(options) {
  const sel = $('ledgerFilter');
  const html = options.map(([v, l]) => `<option value="${esc(v)}">${esc(l)}</option>`).join('');
  if (sel.dataset.html !== html) {
    sel.innerHTML = html;
    sel.dataset.html = html;
  }
  if (sel.value !== S.ledgerFilter) sel.value = S.ledgerFilter;
}

// The switch and the rows are rebuilt on every render; a keyboard user keeps the focus on the
// button just used when it is still there.
const FOCUS_ATTRS = ['data-bizview', 'data-clip', 'data-evidence', 'data-dup', 'data-edit', 'data-del'];

function focusedButton() {
  const el = document.activeElement;
  if (!el || !el.closest || !el.closest('#bizBar, #ledgerBody')) return null;
  const attr = FOCUS_ATTRS.find((a) => el.hasAttribute(a));
  return attr ? `[${attr}="${CSS.escape(el.getAttribute(attr))}"]` : null;
}

function typedSearch() {
  const typed = {};
  for (const [k, id] of Object.entries(SEARCH_IDS)) typed[k] = $(id).value;
  return typed;
}
const searchKey = (typed) => Object.values(typed).join('\n');

// The search as typed into the fields, with the amounts that could not be read marked.
function readFields(typed) {
  const q = readSearch(typed);
  for (const k of ['min', 'max']) {
    const bad = typed[k].trim() !== '' && q[k] == null;
    $(SEARCH_IDS[k]).toggleAttribute('aria-invalid', bad);
  }
  $('searchClear').disabled = !Object.values(typed).some((v) => v !== '');
  return q;
}

function emptyText(list, q, Y) {
  if (!list.length) return `${Y}年の記録はまだありません。`;
  if (q.from && q.to && q.from > q.to) return '日付の「から」が「まで」より後になっています。';
  if (q.min != null && q.max != null && q.min > q.max) return '金額の「以上」が「以下」より大きくなっています。';
  return '条件に合う記録はありません。';
}

// The last list drawn: the search and the pager redraw the ledger alone from it.
let drawn = null;
// The page on show, and what narrowed the list when it was chosen: another narrowing starts on
// the first page.
let page = 0;
let pageKey = '';
// An entry the next drawing shows on its page (the one the form just saved).
let reveal = null;

export function revealEntry(id) {
  reveal = id;
}

// whole: the totals of the whole list with the carried assets, when the caller has them.
export function renderLedger(list, demo, whole) {
  const typed = typedSearch();
  drawn = { list, demo, key: searchKey(typed) };
  const focused = focusedButton();
  const Y = Number(S.year);
  $('ledgerTitle').textContent = `${Y}年の記録${demo ? '（サンプル）' : ''}`;

  const names = ledgerBizNames(list);
  if (S.bizView == null || (S.bizView !== NO_BIZ && S.bizView !== ALL_BIZ && !names.includes(S.bizView))) {
    S.bizView = ALL_BIZ;
  }
  const bar = $('bizBar');
  bar.hidden = names.length === 0;
  bar.innerHTML = bizBar(list, names);

  const options = optionsOf(list);
  if (S.ledgerFilter == null || !options.some(([v]) => v === S.ledgerFilter)) S.ledgerFilter = ALL;
  fillFilter(options);

  const q = readFields(typed);
  const searching = searchActive(q);
  const shown = list.filter((e) => inBiz(e, S.bizView) && passFilter(e, S.ledgerFilter) && passSearch(e, q));
  // Earlier years' assets are no row of this list: a search leaves their write-off out of the sums.
  const narrowed = S.bizView !== ALL_BIZ || S.ledgerFilter !== ALL || searching;
  const carry =
    demo || searching || !CARRY_FILTERS.has(S.ledgerFilter) ? undefined : carryAssets(Y).filter((e) => inBiz(e, S.bizView));
  const t = whole && !demo && !narrowed ? whole : totals(shown, carry);
  $('ledgerSum').innerHTML = sums(t, narrowed);

  $('ledgerCount').textContent = demo
    ? ''
    : `${shown.length}件${shown.length !== list.length ? `（全${list.length}件）` : ''}`;

  const sorted = sortShown(list, shown);
  const key = [Y, demo, S.bizView, S.ledgerFilter, drawn.key].join('\n');
  if (key !== pageKey) page = 0;
  pageKey = key;
  if (reveal != null) {
    const at = sorted.findIndex((e) => e.id === reveal);
    if (at >= 0) page = Math.floor(at / LEDGER_PAGE);
    reveal = null;
  }
  const { span, caption } = showPage($('ledgerPager'), sorted.length, page, LEDGER_PAGE, '件', '記録の一覧');
  page = span.page;
  const rows = sorted.slice(span.from, span.to).map((e) => row(e, Y, demo));
  if (!rows.length) rows.push(`<tr><td colspan="${COLS}" class="empty">${esc(emptyText(list, q, Y))}</td></tr>`);
  $('ledgerBody').innerHTML = rows.join('');
  $('ledgerCaption').textContent = caption;
  if (focused) document.querySelector(`#bizBar ${focused}, #ledgerBody ${focused}`)?.focus();
}

function turnPage(step) {
  if (!drawn) return null;
  page += step;
  renderLedger(drawn.list, drawn.demo);
  return $('ledgerTable');
}

// Two steps: the first click arms the button for 3 seconds, a second click deletes.
const disarmTimers = new WeakMap();

async function onDelete(el) {
  if (!el.classList.contains('armed')) {
    el.classList.add('armed');
    el.textContent = '本当に削除';
    disarmTimers.set(
      el,
      setTimeout(() => {
        if (!el.isConnected) return;
        el.classList.remove('armed');
        el.textContent = '削除';
      }, DISARM_MS),
    );
    return;
  }
  clearTimeout(disarmTimers.get(el));
  el.disabled = true;
  const id = el.dataset.del;
  const files = entryById(S.entries, id)?.files || [];
  try {
    await deleteEntry(id);
    // Its files go only once the delete was accepted.
    retire(files.map((f) => f.path));
  } catch {
    el.disabled = false;
    el.classList.remove('armed');
    el.textContent = '失敗';
  }
}

// Each keystroke redraws one page of rows. Only a changed search redraws: the change event of a
// field left for a row button would otherwise replace that button between the press and the
// release, and the click would be lost.
function searchNow() {
  if (drawn && searchKey(typedSearch()) !== drawn.key) renderLedger(drawn.list, drawn.demo);
}

function clearSearch() {
  for (const id of Object.values(SEARCH_IDS)) $(id).value = '';
  searchNow();
  $(SEARCH_IDS.from).focus();
}

function setupSearch() {
  const box = $('ledgerSearch');
  const fields = new Set(Object.values(SEARCH_IDS));
  for (const type of ['input', 'change']) {
    box.addEventListener(type, (ev) => {
      if (fields.has(ev.target.id)) searchNow();
    });
  }
  $('searchClear').addEventListener('click', clearSearch);
}

export default {
  name: 'ledger',
  order: 30,
  tab: 'ledger',
  markup: `<section class="panel ledger" aria-labelledby="ledgerTitle">
  <div class="ledger-head"><h2 id="ledgerTitle"></h2><span id="ledgerCount" class="ledger-count"></span></div>
  <div id="bizBar" class="biz-bar" role="group" aria-label="事業の切り替え" hidden></div>
  <div id="ledgerSearch" class="ledger-search" role="search" aria-label="記録を探す">
    <label class="filter">絞り込み<select id="ledgerFilter"></select></label>
    <label>日付（から）<input type="date" id="searchFrom"></label>
    <label>日付（まで）<input type="date" id="searchTo"></label>
    <label>金額（円以上）<input type="text" id="searchMin" inputmode="numeric" autocomplete="off" spellcheck="false"></label>
    <label>金額（円以下）<input type="text" id="searchMax" inputmode="numeric" autocomplete="off" spellcheck="false"></label>
    <label class="party">収益元・支払先（一部でも）<input type="search" id="searchParty" autocomplete="off" spellcheck="false" placeholder="例：ドメイン"></label>
    <button type="button" class="btn" id="searchClear" disabled>条件を消す</button>
  </div>
  <div id="ledgerSum" class="ledger-sum"></div>
  <div class="table-box" tabindex="0"><table id="ledgerTable" class="list ledger-table" tabindex="-1">
    <caption id="ledgerCaption" class="sr-only">記録の一覧</caption>
    <thead><tr><th>日付</th><th>区分</th><th>収益元・支払先</th><th>内容</th><th class="r">円換算</th><th class="r">経費算入</th><th class="r">引かれた税</th><th>書類</th><th><span class="sr-only">操作</span></th></tr></thead>
    <tbody id="ledgerBody"></tbody></table></div>
  ${pagerMarkup('ledgerPager', '記録のページ')}
</section>`,
  setup() {
    $('ledgerFilter').addEventListener('change', (ev) => {
      S.ledgerFilter = ev.target.value;
      rerender();
    });
    setupSearch();
    setupPager($('ledgerPager'), turnPage);
  },
  // The view's totals are the whole year's with its carried assets: the sums when nothing narrows.
  render({ list, demo, t }) {
    renderLedger(list, demo, t);
  },
  click: {
    bizview(el) {
      S.bizView = el.dataset.bizview;
      rerender();
    },
    del: onDelete,
    clip: showFiles,
  },
};
