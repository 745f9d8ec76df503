// The user's actions timed in the open page, each from its input event to the frame after it
// (forced layout, then the next animation frame and the task after it). A plain script with
// exported functions, so that another engine's harness can load it without its module keywords
// (bench/actions_bench.cpp runs it in WebKitGTK through the host, with the host's real save).

const after = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const tick = () => new Promise((r) => setTimeout(r, 0));
const $ = (id) => document.getElementById(id);
const tabButton = (t) => document.querySelector(`#tabs [data-tab="${t}"]`);

// performance.now() at the last timed action's input event.
let lastStart = 0;

// One action: `act` fires the input event; `done` says when its result is in the page.
async function timeOne(act, done = () => true) {
  const t0 = (lastStart = performance.now());
  act();
  for (let n = 0; !done(); n++) {
    if (n > 100000) throw new Error('an action never finished');
    await tick();
  }
  void document.body.offsetHeight;
  await after();
  return performance.now() - t0;
}

function setValue(el, v, type = 'input') {
  el.value = v;
  el.dispatchEvent(new Event(type, { bubbles: true }));
}

// A render the tab on show does not need: the other tabs are stale afterwards, as after any change.
function touch() {
  $('year').dispatchEvent(new Event('change', { bubbles: true }));
}

// A household export of `n` rows of the given year, as the service writes it.
export function exportFile(n, year) {
  const lines = ['"計算対象","日付","内容","金額（円）","保有金融機関","大項目","中項目","メモ","振替","ID"'];
  for (let i = 0; i < n; i++) {
    const m = String(1 + (i % 12)).padStart(2, '0');
    const d = String(1 + (i % 28)).padStart(2, '0');
    const biz = i % 3 === 0;
    lines.push(`"1","${year}/${m}/${d}","取引${i}","${biz ? 1000 + i : -(100 + i)}","銀行","${biz ? '事業・副業' : '日用品'}","","メモ${i}","0","bench${i}"`);
  }
  return new File([lines.join('\r\n') + '\r\n'], 'export.csv', { type: 'text/csv' });
}

// A tab shown after a render made while another was on show.
export async function timeTab(t) {
  tabButton(t === 'judge' ? 'todo' : 'judge').click();
  touch();
  await after();
  return timeOne(() => tabButton(t).click());
}

// Every action `runs` times; returns { action: [ms, ...] }. The page is on the selected year with
// entries stored, and may be changed (entries added, edited and deleted). For a test host.
export async function timeActions(runs, otherYear) {
  // The test binding's transport of the document is not the host's: the page and the bridge
  // script still make the text, and the stand-in reads it once, as any transport copies it whole
  // (a text made by concatenation is made flat then), but it goes nowhere.
  const binding = window.tmrPost;
  window.tmrPost = (text) => text.charCodeAt(0);
  try {
    return await runActions(runs, otherYear);
  } finally {
    window.tmrPost = binding;
  }
}

// The same with the page's own transport: under the real host every save goes all the way.
// `moments`, when given, gets [action, its input event's wall-clock time, ms] for each.
export async function runActions(runs, otherYear, moments = null) {
  const out = {};
  const add = (k, ms) => {
    (out[k] ||= []).push(ms);
    moments?.push([k, performance.timeOrigin + lastStart, ms]);
  };
  const tabs = [...document.querySelectorAll('#tabs [data-tab]')].filter((b) => !b.hidden).map((b) => b.dataset.tab);
  const year = $('year').value;
  const file = exportFile(3000, year);
  for (let r = 0; r < runs; r++) {
    for (const t of tabs) add('tab ' + t, await timeTab(t));
    // The journal of a blue year, drawn when its box opens (a task after, on the toggle event).
    tabButton('report').click();
    await after();
    const box = $('journalBox');
    if (!box.hidden) {
      $('journalView').textContent = '';
      add('open the journal', await timeOne(() => (box.open = true), () => $('journalView').firstElementChild));
      box.open = false;
      await after();
    }

    tabButton('ledger').click();
    await after();

    const memo = `計測${r}-${Math.random().toString(36).slice(2, 7)}`;
    setValue($('eMemo'), memo);
    setValue($('eAmt'), '1234');
    add('add entry', await timeOne(() => $('saveBtn').click(), () => $('ledgerBody').textContent.includes(memo)));
    await after();

    const edit = document.querySelector('#ledgerBody [data-edit]');
    edit.click();
    const edited = memo + '直';
    setValue($('eMemo'), edited);
    add('save edit', await timeOne(() => $('saveBtn').click(), () => $('ledgerBody').textContent.includes(edited)));
    await after();

    const del = document.querySelector('#ledgerBody [data-del]');
    const id = del.dataset.del;
    del.click();
    await after();
    add('delete (2nd click)', await timeOne(() => del.click(), () => !document.querySelector(`[data-del="${CSS.escape(id)}"]`)));
    await after();

    add('search: 1 char', await timeOne(() => setValue($('searchParty'), 'ア')));
    await after();
    setValue($('searchParty'), '');
    await after();

    add('year switch', await timeOne(() => setValue($('year'), otherYear, 'change')));
    await after();
    setValue($('year'), year, 'change');
    await after();

    $('mfImp').open = true;
    const input = $('mfFile');
    const dt = new DataTransfer();
    dt.items.add(file);
    add(
      'import 3,000 rows',
      await timeOne(
        () => {
          input.files = dt.files;
          input.dispatchEvent(new Event('change', { bubbles: true }));
        },
        () => !$('mfPreview').hidden && $('mfMsg').textContent.includes('行を読み込みました'),
      ),
    );
    $('mfCancel').click();
    $('mfImp').open = false;
    await after();
  }
  return out;
}

// Elements in the whole page with each tab on show (hidden tabs keep what they last drew), on the
// report with the journal of a blue year open, and on the ledger tab with the 3,000-row import
// preview open.
export async function countElements() {
  const count = () => document.getElementsByTagName('*').length;
  const out = {};
  const tabs = [...document.querySelectorAll('#tabs [data-tab]')].filter((b) => !b.hidden).map((b) => b.dataset.tab);
  for (const t of tabs) {
    tabButton(t).click();
    await after();
    out[t] = count();
  }
  tabButton('report').click();
  const box = $('journalBox');
  if (!box.hidden) {
    const drawn = new Promise((r) => box.addEventListener('toggle', r, { once: true }));
    box.open = true;
    await drawn;
    await after();
    out['report + journal open'] = count();
    box.open = false;
  }
  tabButton('ledger').click();
  $('mfImp').open = true;
  const dt = new DataTransfer();
  dt.items.add(exportFile(3000, $('year').value));
  $('mfFile').files = dt.files;
  $('mfFile').dispatchEvent(new Event('change', { bubbles: true }));
  while ($('mfPreview').hidden) await tick();
  await after();
  out['ledger + import preview'] = count();
  $('mfCancel').click();
  return out;
}
