// The report tab's section for taking the books to an accounting program: the program, the file
// when the year takes several, and the button that saves the year's journal in its import layout.
// Its markup goes into #acctExport, which the report keeps beside its CSV buttons.
import { S, isDemo } from '../foundation/state.js';
import { esc, $ } from '../foundation/format.js';
import { PROGRAMS, PROGRAM_IDS } from '../exchange/accounting-programs.js';
import { accountingExport, exportNotes } from '../exchange/accounting-export.js';
import { saveBytes } from '../exchange/save-file.js';

export const SAVE_LABEL = '会計ソフトに取り込む仕訳を保存';
const SAMPLE_NOTE = '記録を追加すると保存できます。サンプルの記録は書き出しません。';
export const FILE_TYPE = 'text/csv; charset=Shift_JIS';

const MARKUP = `
<section class="acct-export" aria-labelledby="acctTitle">
  <h3 id="acctTitle">会計ソフトに移る</h3>
  <p class="small">この年の仕訳帳（事業割合を反映した金額と年末の減価償却）を、会計ソフトの仕訳インポートの形式で保存します。</p>
  <div class="acct-row">
    <label class="acct-field"><span>会計ソフト</span>
      <select id="acctProgram" data-acctprog>${PROGRAM_IDS.map((id) => `<option value="${id}">${esc(PROGRAMS[id].label)}</option>`).join('')}</select>
    </label>
    <label class="acct-field" id="acctPartRow" hidden><span>ファイル</span><select id="acctPart"></select></label>
    <button type="button" class="btn" id="acctSave" data-acctsave>${SAVE_LABEL}</button>
  </div>
  <p class="status" id="acctMsg" role="status"></p>
  <ul class="acct-notes small" id="acctNotes" hidden></ul>
</section>`;

let list = [];
// What the notes and the file choice belong to: another year, program or set of entries drops them.
let shown = null;

function clearNotes() {
  shown = null;
  $('acctNotes').hidden = true;
  $('acctNotes').textContent = '';
  $('acctPartRow').hidden = true;
  $('acctPart').textContent = '';
  $('acctMsg').textContent = '';
}

function partOptions(r) {
  const size = PROGRAMS[$('acctProgram').value].maxRows;
  let html = '';
  for (let k = 0; k < r.parts; k++) {
    const from = k * size + 1;
    const to = Math.min(r.total, (k + 1) * size);
    html += `<option value="${k}">${k + 1}個目（${from.toLocaleString('ja-JP')}〜${to.toLocaleString('ja-JP')}行目）</option>`;
  }
  return html;
}

function onSave() {
  const msg = $('acctMsg');
  if (isDemo()) {
    msg.textContent = SAMPLE_NOTE;
    return;
  }
  const id = $('acctProgram').value;
  const key = `${S.year}|${id}`;
  const part = shown && shown.key === key && shown.list === list ? Number($('acctPart').value) || 0 : 0;
  const r = accountingExport(id, list, S.year, part);
  if (!r) return;
  const notes = $('acctNotes');
  notes.innerHTML = exportNotes(id, r).map((n) => `<li>${esc(n)}</li>`).join('');
  notes.hidden = false;
  msg.textContent = '';
  const partRow = $('acctPartRow');
  partRow.hidden = r.parts < 2;
  if (r.parts > 1) {
    $('acctPart').innerHTML = partOptions(r);
    // The next file is offered for the next press.
    $('acctPart').value = String(Math.min(r.part + 1, r.parts - 1));
  }
  shown = { key, list };
  saveBytes(r.name, r.bytes, FILE_TYPE, 'acctMsg');
}

export default {
  name: 'accountingExport',
  order: 55,
  tab: 'report',
  setup() {
    $('acctExport').innerHTML = MARKUP;
  },
  render(v) {
    list = isDemo() ? [] : v.list;
    if (shown && (shown.key !== `${S.year}|${$('acctProgram').value}` || shown.list !== list)) clearNotes();
  },
  click: { acctsave: onSave },
  change: { acctprog: clearNotes },
};
