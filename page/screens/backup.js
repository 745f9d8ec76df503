// Backup panel at the foot of the situation tab: the records' status, the export of a backup
// file, and the restore from one after the user confirmed what it holds.
import { S, dataFolderName, lsSave, rerender } from '../foundation/state.js';
import { mergeSettings } from '../foundation/store.js';
import { esc, todayStr, $ } from '../foundation/format.js';
import { BACKUP_REFUSED, backupEntries, backupName, backupText, readBackup, readBackupFile } from '../exchange/backup.js';
import { saveFile } from '../exchange/save-file.js';

const MARKUP = `
<section class="panel backup">
  <h2>バックアップ</h2>
  <p id="backupLead" class="small"></p>
  <p id="backupStatus"></p>
  <div class="backup-actions">
    <button type="button" class="btn primary" id="exportBtn">バックアップを書き出す</button>
    <button type="button" class="btn" id="revealBtn" hidden>データフォルダを開く</button>
    <label class="btn" id="importLabel" for="importFile" tabindex="0" role="button">バックアップから戻す</label>
    <input type="file" id="importFile" accept=".json,application/json" hidden>
    <span id="backupMsg" class="status" role="status"></span>
  </div>
  <div id="importConfirm" class="notice demo import-confirm" aria-live="polite" hidden></div>
  <div id="fullBackupPart"></div>
  <div id="evidencePart"></div>
</section>`;

export const RESTORED = 'バックアップから戻しました。';
export const NOT_RESTORED = 'このバックアップは読み込めませんでした。いまの記録はそのままです。';
export const NOTHING_TO_EXPORT = '書き出す記録がまだありません。';

// The restore waiting for the user's answer (what readBackup gave), or null.
let pending = null;

export function backupState(n = S.entries.length) {
  if (!n) return 'まだ記録がありません。';
  return `記録 ${n} 件。保存のたびに${dataFolderName()}フォルダの records.json に書き込み、その日の控えを backups フォルダに60日分残しています。`;
}

export function renderBackup() {
  $('backupStatus').textContent = backupState();
}

// The store notice above the tabs goes at a render unless it carries a storage message.
function hideNotice() {
  const notice = $('storeNotice');
  if (notice && !notice.dataset.fixed) notice.hidden = true;
}

const message = (text) => {
  $('backupMsg').textContent = text;
};

// lastBackup is saved before the dialog opens, so it holds even when the user cancels it.
function exportBackup() {
  if (!S.entries.length) {
    message(NOTHING_TO_EXPORT);
    return;
  }
  message('');
  const today = todayStr();
  S.settings.lastBackup = today;
  lsSave();
  saveFile(backupName(today), backupText(S.entries, S.settings), 'application/json', 'backupMsg');
  rerender();
}

// What a read backup holds and what it replaces, as markup.
export function recordsSummary(p, current) {
  const date = p.date == null ? '' : `（${esc(p.date)} 書き出し）`;
  const bad = p.bad ? `形の正しくない記録 ${p.bad}件 は読み込みません。` : '';
  return `このバックアップには、読み込める記録が <b>${p.count}件</b> あります${date}。${bad}いまの記録 ${current}件 を置き換えます。`;
}

export function confirmText(p, current) {
  return (
    `${recordsSummary(p, current)} ` +
    '<button type="button" class="btn small" id="doImport">置き換える</button> ' +
    '<button type="button" class="btn ghost small" id="noImport">やめる</button>'
  );
}

// Hides and empties a confirmation box. A keyboard user whose button goes away with it goes on
// from the button that opened it.
export function closeBox(box, opener) {
  const hadFocus = box.contains(document.activeElement);
  box.hidden = true;
  box.textContent = '';
  if (hadFocus) opener.focus();
}

function closeConfirm() {
  pending = null;
  closeBox($('importConfirm'), $('importLabel'));
}

// Only the latest choice may open the box: a slow read of an earlier file is dropped.
let choice = 0;

async function readChosen(file) {
  const text = await readBackupFile(file);
  return text == null ? null : readBackup(text);
}

async function onFileChosen(ev) {
  const input = ev.target;
  const file = input.files && input.files[0];
  input.value = '';
  if (!file) return;
  const mine = ++choice;
  const got = await readChosen(file);
  if (mine !== choice) return;
  if (!got) {
    message(BACKUP_REFUSED);
    return;
  }
  pending = got;
  message('');
  const box = $('importConfirm');
  box.innerHTML = confirmText(got, S.entries.length);
  box.hidden = false;
}

// Replaces the records by the pending ones; any failure on the way puts the old ones back.
export function restore(p) {
  const entries = S.entries;
  const settings = S.settings;
  try {
    S.entries = backupEntries(p);
    mergeSettings(p.settings);
    rerender();
    lsSave();
    return true;
  } catch {
    S.entries = entries;
    S.settings = settings;
    try {
      rerender();
    } catch {
      /* the state is back; the next render shows it */
    }
    return false;
  }
}

function onConfirmClick(ev) {
  if (!(ev.target instanceof Element)) return;
  if (ev.target.closest('#doImport')) {
    if (!pending) return;
    const ok = restore(pending);
    closeConfirm();
    message(ok ? RESTORED : NOT_RESTORED);
  } else if (ev.target.closest('#noImport')) {
    closeConfirm();
  }
}

function setup() {
  $('exportBtn').addEventListener('click', exportBackup);
  $('importFile').addEventListener('change', onFileChosen);
  // The label opens the file dialog on a click; from the keyboard, as a button does.
  $('importLabel').addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' && ev.key !== ' ') return;
    ev.preventDefault();
    $('importFile').click();
  });
  document.addEventListener('click', onConfirmClick);
}

export default {
  name: 'backup',
  order: 80,
  tab: 'setup',
  markup: MARKUP,
  setup,
  outside: hideNotice,
  render: renderBackup,
};
