// The page shell: the render cycle, the year selector, tab switching and its memory, the
// document-wide click and change dispatch, and the refusal panel outside the desktop host.
import { S, LS_KEY, isDemo } from '../foundation/state.js';
import { yc } from '../foundation/store.js';
import { $, esc } from '../foundation/format.js';
import { viewEntries } from './demo.js';
import { totals, datePrefixes } from '../model/totals.js';
import { carryAssets } from '../model/depreciation.js';
import { perEntries } from '../model/per-entries.js';
import { judge } from '../tax/judge.js';

// The local-storage key that remembers the last tab.
export const tabKey = () => LS_KEY + '-tab';
export const FIRST_YEAR = 2026; // the first tax year the rules of this page cover

// Screen descriptors (see page/screens/index.js), in render order.
let screens = [];

export function installScreens(list) {
  screens = [...list].sort((a, b) => (a.order ?? 1000) - (b.order ?? 1000));
  for (const s of screens) {
    if (s.markup) {
      const panel = $('tab-' + s.tab);
      if (!panel) throw new Error(`screen ${s.name}: no panel for tab ${s.tab}`);
      panel.insertAdjacentHTML('beforeend', s.markup);
    }
  }
  for (const s of screens) s.setup?.();
}

export function screenHook(name, ...args) {
  for (const s of screens) s[name]?.(...args);
}

const yearOf = (v) => {
  const y = Number(v);
  return Number.isInteger(y) && y > 0 ? y : null;
};

let yearMarkup = '';
// The years of the entries, read again only when the entry list is replaced.
const yearsOfEntries = perEntries(() => datePrefixes().map(yearOf).filter(Boolean));

// Every year with entries or settings, the first covered year, this year and next.
export function renderYears() {
  const now = new Date().getFullYear();
  if (S.year == null) S.year = Math.max(now, FIRST_YEAR);
  const set = new Set([FIRST_YEAR, now, now + 1, S.year, ...yearsOfEntries()]);
  for (const k of Object.keys(S.settings.years || {})) {
    const y = yearOf(k);
    if (y) set.add(y);
  }
  const html = [...set]
    .sort((a, b) => a - b)
    .map((y) => `<option value="${y}"${y === S.year ? ' selected' : ''}>${y}年分</option>`)
    .join('');
  const sel = $('year');
  // Rebuilding identical options would only disturb a selector that is in use.
  if (html !== yearMarkup || sel.value !== String(S.year)) {
    sel.innerHTML = html;
    yearMarkup = html;
  }
}

// What the screens draw from: the visible entries with their totals and judgement, computed once.
function currentView() {
  const list = viewEntries();
  const demo = isDemo();
  const t = totals(list, demo ? undefined : carryAssets(S.year));
  return { t, j: judge(t, list), c: yc(), list, year: S.year, demo };
}

// Tabs whose panels were drawn from an older state than the page's. A hidden panel is drawn only
// when its tab is shown: what the page holds and lays out, not its markup, decides the cost.
let stale = new Set();

function drawTab(tab, view) {
  if (!stale.delete(tab)) return;
  for (const s of screens) if (s.tab === tab) s.render?.(view);
}

// Draws what is outside the tabs (notices, tab badges, the tab bar) and the tab on show; the other
// tabs are drawn when they are shown.
export function render() {
  renderYears();
  const view = currentView();
  $('demoNotice').hidden = !view.demo;
  stale = new Set(screens.map((s) => s.tab).filter(Boolean));
  for (const s of screens) {
    s.outside?.(view);
    if (!s.tab) s.render?.(view);
  }
  drawTab(S.tab, view);
}

export function gotoTab(tab) {
  if (S.tab !== tab) for (const s of screens) if (s.tab === S.tab) s.leave?.();
  if (stale.has(tab)) drawTab(tab, currentView());
  S.tab = tab;
  for (const b of document.querySelectorAll('#tabs [data-tab]')) {
    b.setAttribute('aria-selected', String(b.dataset.tab === tab));
    b.tabIndex = b.dataset.tab === tab ? 0 : -1; // one tab stop for the bar; arrows move within it
  }
  for (const p of document.querySelectorAll('.tab-panel')) p.hidden = p.id !== 'tab-' + tab;
  try {
    localStorage.setItem(tabKey(), tab);
  } catch {
    /* the tab stays in the page state */
  }
}

// Arrow keys, Home and End move between the visible tabs and show the one they reach.
const TAB_KEYS = { ArrowRight: 1, ArrowLeft: -1, Home: 'first', End: 'last' };

function onTabKey(ev) {
  const step = TAB_KEYS[ev.key];
  const from = ev.target.closest?.('[data-tab]');
  if (!step || !from || ev.altKey || ev.ctrlKey || ev.metaKey) return;
  const tabs = [...document.querySelectorAll('#tabs [data-tab]')].filter((b) => !b.hidden);
  const i = tabs.indexOf(from);
  const to = step === 'first' ? tabs[0] : step === 'last' ? tabs.at(-1) : tabs[(i + step + tabs.length) % tabs.length];
  ev.preventDefault();
  gotoTab(to.dataset.tab);
  to.focus();
}

// Only a tab whose button is visible now: the filing guide's is hidden until the first render.
export function restoreTab() {
  let key;
  try {
    key = localStorage.getItem(tabKey());
  } catch {
    return;
  }
  const btn = [...document.querySelectorAll('#tabs [data-tab]')].find((b) => b.dataset.tab === key);
  if (btn && !btn.hidden) gotoTab(key);
}

// Click routes, first match wins. Screens supply the handlers of the data attributes they use.
const CLICK_ORDER = ['mode', 'delcustom', 'q', 'bizview', 'dup', 'edit', 'del'];
const CHANGE_ORDER = ['todo', 'eval', 'srctype'];

const attrName = (key) => 'data-' + key;

function routes(kind, order) {
  const known = new Map();
  for (const s of screens) {
    for (const [key, fn] of Object.entries(s[kind] || {})) {
      if (known.has(key)) throw new Error(`two ${kind} handlers for ${attrName(key)}`);
      known.set(key, fn);
    }
  }
  const keys = [...order.filter((k) => known.has(k)), ...[...known.keys()].filter((k) => !order.includes(k))];
  return keys.map((key) => ({ sel: `[${attrName(key)}]`, fn: known.get(key), enabledOnly: key === 'mode' }));
}

function match(target, route) {
  const el = target.closest(route.sel);
  return el && !(route.enabledOnly && el.disabled) ? el : null;
}

export function installDispatch() {
  const clicks = [
    { sel: '#tabs [data-tab]', fn: (el) => gotoTab(el.dataset.tab) },
    {
      sel: '[data-goto]',
      fn: (el, ev) => {
        ev.preventDefault();
        gotoTab(el.dataset.goto);
        window.scrollTo(0, 0);
      },
    },
    ...routes('click', CLICK_ORDER),
  ];
  const changes = routes('change', CHANGE_ORDER);
  const dispatch = (list) => (ev) => {
    if (!(ev.target instanceof Element)) return;
    for (const r of list) {
      const el = match(ev.target, r);
      if (el) return r.fn(el, ev);
    }
  };
  document.addEventListener('click', dispatch(clicks));
  document.addEventListener('change', dispatch(changes));
  $('tabs').addEventListener('keydown', onTabKey);
  $('year').addEventListener('change', (ev) => {
    S.year = Number(ev.target.value);
    render();
  });
}

export function showRefusal() {
  document.querySelector('.wrap').innerHTML =
    '<section class="panel refusal">' +
    `<h2>${esc('タマリノのアプリから開いてください')}</h2>` +
    '<p>このファイルはタマリノのアプリの画面の一部です。ブラウザでは記録を保存できないため、ここでは使えません。</p>' +
    '</section>';
}
