// To-do screen: the year's items grouped by period with tick boxes, the open-item badge on the tab,
// and the next-due block of the judgement screen.
import { S, saveSettings, rerender } from '../foundation/state.js';
import { esc, $ } from '../foundation/format.js';
import { buildTodos } from '../tax/todos.js';

export const TAB_NAME = {
  ledger: '記録を開く',
  plan: '切り替え判断を開く',
  report: '申告に使う数字を開く',
  judge: '判定を見る',
  setup: 'バックアップを開く',
  file: '提出のしかたを開く',
};

export const TODO_GO = {
  record: 'ledger',
  fx: 'ledger',
  'expense-check': 'ledger',
  kaigyo: 'plan',
  'blue-apply': 'plan',
  'inv-price': 'plan',
  books: 'report',
  file: 'file',
  jumin: 'report',
  consumption: 'file',
  refund: 'report',
  close: 'judge',
  keep: 'setup',
  'full-backup': 'setup',
};

const PERIODS = [
  ['year', '年間を通して', () => '記録と準備'],
  ['dec', '12月', () => '年末の確認'],
  ['jan', '1月', () => '締めと判定'],
  ['spring', '2〜3月', (Y) => `${Y + 1}年の申告期間`],
  ['after', '申告のあと', () => '保管'],
];

// The kind of an item: its key without a month or other detail after a further colon.
const keyOf = (x) => x.id.split(':')[1];

export function todoGo(x) {
  const tab = TODO_GO[keyOf(x)];
  return tab ? `<a href="#" class="todo-go" data-goto="${esc(tab)}">${esc(TAB_NAME[tab])} →</a>` : '';
}

// The first open item with a due text that is tied to a procedure; failing that, the first open one with any due text.
export function nextDue(open) {
  return open.find((x) => x.due && !x.soft) || open.find((x) => x.due) || null;
}

const dueBadge = (x) => (x.due ? `<span class="due${x.soft ? ' soft' : ''}">${esc(x.due)}</span>` : '');

function row(x, done) {
  const on = !!done[x.id];
  return `<label class="todo todo-item${on ? ' done' : ''}">
  <input type="checkbox" data-todo="${esc(x.id)}"${on ? ' checked' : ''}>
  <span class="todo-body"><span class="todo-head"><b class="todo-title">${esc(x.title)}</b>${dueBadge(x)}</span>
  <span class="todo-det">${esc(x.det)}</span>${todoGo(x)}</span>
</label>`;
}

const openItems = (items) => {
  const done = S.settings.done || {};
  return items.filter((x) => !done[x.id]);
};

// The count of open items on the tab button, drawn whatever tab is on show.
export function renderBadge(t, j) {
  const n = openItems(buildTodos(t, j)).length;
  const badge = $('todoBadge');
  badge.textContent = String(n);
  badge.hidden = n === 0;
}

// The next-due block on the judgement tab.
export function renderNextDue(t, j) {
  const next = nextDue(openItems(buildTodos(t, j)));
  $('nextDue').innerHTML = next
    ? `<div class="todo next"><div class="todo-body"><div class="todo-head"><b class="todo-title">${esc(next.title)}</b>${dueBadge(next)}</div></div></div>`
    : '<p class="note small">期限のある作業は残っていません。</p>';
}

export function renderTodos(t, j) {
  const items = buildTodos(t, j);
  const done = S.settings.done || {};
  const Y = Number(S.year);
  // The list is rebuilt on every render; a keyboard user keeps the focus on the box just ticked.
  const focused = document.activeElement?.closest?.('#todoList [data-todo]')?.getAttribute('data-todo');
  $('todoList').innerHTML = PERIODS.map(([phase, head, note]) => {
    const group = items.filter((x) => x.phase === phase);
    if (!group.length) return '';
    return `<section class="todo-group"><h2>${esc(head)}<span class="todo-note">${esc(note(Y))}</span></h2>
${group.map((x) => row(x, done)).join('\n')}</section>`;
  }).join('\n');
  if (focused) document.querySelector(`#todoList [data-todo="${CSS.escape(focused)}"]`)?.focus();
}

// A tick box changed: store or drop the tick, save after the usual pause, redraw at once.
export function onTodoChange(el) {
  if (!S.settings.done) S.settings.done = {};
  const id = el.getAttribute('data-todo');
  if (el.checked) S.settings.done[id] = true;
  else delete S.settings.done[id];
  saveSettings();
  rerender();
}

export default {
  name: 'todos',
  order: 20,
  tab: 'todo',
  markup: '<div id="todoList"></div>',
  outside({ t, j }) {
    renderBadge(t, j);
  },
  render({ t, j }) {
    renderTodos(t, j);
  },
  change: { todo: onTodoChange },
};
