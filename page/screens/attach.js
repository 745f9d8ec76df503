// The entry form's evidence files: the edited entry's files and those attached since. A file
// taken off the list is retired only when the edit is saved; files attached to a form that is
// then left without saving are retired when it is reset. Nothing is retired while an entry still
// names the file.
import { S, post } from '../foundation/state.js';
import { $, esc } from '../foundation/format.js';
import { cleanFiles } from '../foundation/document.js';
import { fileLink } from './evidence.js';

export const NEED_DATE_AMOUNT = '日付と金額を入れてから添付してください。';

let files = [];
let fresh = new Set(); // attached since the last reset or save
let removed = new Set(); // taken off the list since then
let pending = null; // the request the host has yet to answer
let seq = 0;

export const formFiles = () => files.map((f) => ({ ...f }));

export function retire(paths) {
  if (!paths.length) return;
  const used = new Set(S.entries.flatMap((e) => (e.files || []).map((f) => f.path)));
  for (const path of new Set(paths)) if (!used.has(path)) post({ op: 'retireEvidence', path });
}

export function renderAttach() {
  const list = $('attachList');
  if (!list) return;
  list.innerHTML = files
    .map(
      (f) =>
        `<li>${fileLink(f)}<button type="button" class="btn small" data-unattach="${esc(f.path)}" aria-label="${esc(f.name)} を外す">外す</button></li>`,
    )
    .join('');
  list.hidden = !files.length;
}

// A new form content: the files of the entry being edited, or none.
export function startFiles(list = []) {
  retire([...fresh]);
  files = cleanFiles(list);
  fresh = new Set();
  removed = new Set();
  pending = null;
  const btn = $('attachBtn');
  if (btn) btn.disabled = false;
  renderAttach();
}

// After the entry was saved with the form's files: what was taken off goes.
export function filesSaved() {
  const gone = [...removed];
  fresh = new Set();
  removed = new Set();
  retire(gone);
}

function say(text) {
  $('calcLine').textContent = text;
}

// e: the entry as the form reads it; the date, yen amount and party name the copies.
export function attach(e) {
  if (!e.date || !e.amount) {
    say(NEED_DATE_AMOUNT);
    return;
  }
  pending = 'a' + ++seq;
  $('attachBtn').disabled = true;
  if (!post({ op: 'attach', req: pending, date: e.date, amount: String(e.amount), party: e.source })) {
    __nativeAttached(pending, null);
  }
}

export function __nativeAttached(req, list, message) {
  if (req !== pending) {
    // The form it was asked for is gone: the copies belong to no entry.
    if (Array.isArray(list)) retire(cleanFiles(list).map((f) => f.path));
    return;
  }
  pending = null;
  $('attachBtn').disabled = false;
  if (!Array.isArray(list)) {
    say('添付できませんでした（' + (message ? String(message) : '不明なエラー') + '）。');
    return;
  }
  const got = cleanFiles(list);
  for (const f of got) {
    files.push(f);
    fresh.add(f.path);
  }
  renderAttach();
  if (got.length) say(`${got.length}件のファイルを添付しました。記録を保存すると残ります。`);
}

export function unattach(path) {
  const i = files.findIndex((f) => f.path === path);
  if (i < 0) return;
  files.splice(i, 1);
  removed.add(path);
  renderAttach();
  // The keyboard stays in the list: on the next file's button, else the previous one's, else the attach button.
  const buttons = document.querySelectorAll('#attachList [data-unattach]');
  (buttons[Math.min(i, buttons.length - 1)] || $('attachBtn')).focus();
}
