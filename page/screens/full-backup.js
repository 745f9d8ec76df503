// The full backup in the backup panel: records and every evidence file written by the host, in
// one folder, to a place the user picks; and the restore from such a folder, which puts the files
// back first and then the records, after the user confirmed what the folder holds.
import { S, post, lsSave, rerender } from '../foundation/state.js';
import { $, esc, yen } from '../foundation/format.js';
import { backupText, readBackup } from '../exchange/backup.js';
import { fileSize, markMissing, pathList } from './evidence.js';
import { NOT_RESTORED, NOTHING_TO_EXPORT, RESTORED, closeBox, recordsSummary, restore } from './backup.js';

const MARKUP = `
<div class="full-backup" aria-labelledby="fullTitle">
  <h3 id="fullTitle">すべてのバックアップ（記録と証憑ファイル）</h3>
  <p class="small">記録と、添付した証憑ファイル（削除済みのものと履歴を含む）を、USBメモリや同期フォルダなど選んだ場所に1つのフォルダとして書き出します。パソコンが壊れたときや新しいパソコンに移るときは、そのフォルダから戻せます。</p>
  <p id="fullStatus"></p>
  <div class="backup-actions">
    <button type="button" class="btn" id="fullBackupBtn">すべてをバックアップ</button>
    <button type="button" class="btn" id="fullRestoreBtn">すべてのバックアップから戻す</button>
    <progress id="fullProgress" max="1" value="0" aria-label="進み具合" hidden></progress>
    <span id="fullMsg" class="status" role="status"></span>
  </div>
  <div id="fullConfirm" class="notice demo import-confirm" aria-live="polite" hidden></div>
  <div id="fullList" class="verify-list"></div>
</div>`;

const NOT_A_BACKUP = 'このフォルダの records.json はタマリノのバックアップではないようです。';
const NO_HOST = 'この画面からはファイルを書き出せません。アプリから開いてください。';
const STEP = { backup: '書き出しています…', check: 'バックアップを確かめています…', restore: '証憑ファイルを戻しています…' };
const FLUSHING = 'ディスクに書き出しています…（USBメモリなどでは少しかかります）';

// What runs: null, or 'backup', 'check', 'restore' while the host works.
let running = null;
// The time the running backup will record as its own once it is written.
let backupAt = null;
// The restore waiting for the user's answer: { p: the read records, check: what the host found }.
let pending = null;

const say = (text) => {
  $('fullMsg').textContent = text;
};

function setRunning(step) {
  running = step;
  $('fullBackupBtn').disabled = !!step;
  $('fullRestoreBtn').disabled = !!step;
  const bar = $('fullProgress');
  bar.hidden = true;
  bar.value = 0;
}

const pad2 = (n) => String(n).padStart(2, '0');

// "2026年12月15日 9:30", local time.
export function fullBackupTime(iso) {
  const d = new Date(iso);
  if (!iso || Number.isNaN(d.getTime())) return null;
  return `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日 ${d.getHours()}:${pad2(d.getMinutes())}`;
}

export function fullStatus(last) {
  const when = fullBackupTime(last);
  return when ? `前回のすべてのバックアップ: ${when}` : 'すべてのバックアップはまだありません。';
}

function renderFull() {
  $('fullStatus').textContent = fullStatus(S.settings.lastFullBackup);
}

const texts = (v) => (Array.isArray(v) ? v.filter((p) => typeof p === 'string') : []);
const count = (v) => Math.max(0, Math.floor(Number(v)) || 0);

function backUp() {
  if (running) return;
  if (!S.entries.length) {
    say(NOTHING_TO_EXPORT);
    return;
  }
  $('fullList').textContent = '';
  backupAt = new Date().toISOString();
  const text = backupText(S.entries, { ...S.settings, lastFullBackup: backupAt });
  if (!post({ op: 'fullBackup', data: text })) {
    say(NO_HOST);
    return;
  }
  setRunning('backup');
  say('書き出す場所を選んでください。');
}

export function __nativeFullProgress(done, total, flushing) {
  if (!running) return;
  const bar = $('fullProgress');
  bar.hidden = false;
  bar.value = total > 0 ? done / total : 1;
  say(flushing === true ? FLUSHING : `${STEP[running]} ${fileSize(count(done))} / ${fileSize(count(total))}`);
}

// "2026-10-31 ドメイン屋 110,000円: 領収書.pdf" for each file of the entries whose path is in `paths`.
export function entriesNaming(items, paths) {
  const wanted = new Set(paths);
  const lines = [];
  for (const e of items) {
    if (!e || !Array.isArray(e.files)) continue;
    for (const f of e.files) {
      if (!f || !wanted.has(f.path)) continue;
      const who = [e.date, e.source].filter((v) => typeof v === 'string' && v).join(' ');
      const amount = typeof e.amount === 'number' ? ` ${yen(e.amount)}` : '';
      lines.push(`${who}${amount}: ${typeof f.name === 'string' && f.name ? f.name : f.path}`);
    }
  }
  return lines;
}

const entryCount = (items, paths) => {
  const wanted = new Set(paths);
  return items.filter((e) => e && Array.isArray(e.files) && e.files.some((f) => f && wanted.has(f.path))).length;
};

// The host's answer when it has a result: a cancelled dialog clears the message line, a
// failure shows the host's text, and both give null.
function result(r) {
  setRunning(null);
  if (!r || typeof r !== 'object') {
    say('');
    return null;
  }
  if (typeof r.error === 'string') {
    say(r.error);
    return null;
  }
  return r;
}

export function __nativeFullBackedUp(answer) {
  const r = result(answer);
  if (!r) return;
  S.settings.lastFullBackup = backupAt;
  lsSave();
  rerender();
  const missing = texts(r.missing);
  let text = `すべてをバックアップしました（証憑ファイル ${count(r.files)}件、${fileSize(count(r.bytes))}）。書き出したフォルダ: ${String(r.folder ?? '')}`;
  if (missing.length) {
    text += ` ただし、記録 ${entryCount(S.entries, missing)}件 の添付ファイル ${missing.length}件 がデータフォルダに見つからず、バックアップに入っていません（下に一覧）。`;
    markMissing(missing);
    rerender();
  }
  say(text);
  $('fullList').innerHTML = pathList('見つからなかった添付ファイル', entriesNaming(S.entries, missing));
}

function startRestore() {
  if (running) return;
  closeConfirm();
  $('fullList').textContent = '';
  if (!post({ op: 'fullRestoreCheck' })) {
    say(NO_HOST);
    return;
  }
  setRunning('check');
  say('戻すバックアップのフォルダを選んでください。');
}

// The evidence part of the confirmation: what will be put back, what stays, what cannot come.
export function evidenceSummary(c) {
  const parts = [`証憑ファイル ${c.files}件のうち、新しく戻すもの ${c.fresh}件、同じ内容ですでにあるもの ${c.same}件（そのまま）`];
  if (c.differ) parts.push(`同じ名前で内容の違うもの ${c.differ}件（いまのファイルは残し、番号を付けた名前で横に置きます）`);
  let text = parts.join('、') + '。';
  if (c.failed.length) text += `内容一覧と合わないため戻せないファイルが ${c.failed.length}件 あります（下に一覧）。`;
  if (c.unlisted?.length) text += `内容一覧にないファイルが ${c.unlisted.length}件 あり、戻しません（下に一覧）。`;
  if (c.missing?.length) {
    text += `記録 ${c.missingEntries}件 の添付ファイル ${c.missing.length}件 は、戻したあとも見つかりません（下に一覧）。`;
  }
  return text;
}

// Some files will not come back: the button says so.
export const restoreLabel = (c) => (c.failed.length || c.unlisted?.length || c.missing?.length ? '戻せるものを戻す' : 'すべて戻す');

function closeConfirm() {
  pending = null;
  closeBox($('fullConfirm'), $('fullRestoreBtn'));
}

export function __nativeFullChecked(answer) {
  const r = result(answer);
  if (!r) return;
  const p = readBackup(String(r.records ?? ''));
  if (!p) {
    say(NOT_A_BACKUP);
    return;
  }
  const check = {
    folder: String(r.folder ?? ''),
    files: count(r.files),
    fresh: count(r.fresh),
    same: count(r.same),
    differ: count(r.differ),
    failed: texts(r.failed),
    unlisted: texts(r.unlisted),
    missing: texts(r.missing),
  };
  check.missingEntries = entryCount(p.items, check.missing);
  pending = { p, check };
  say('');
  const box = $('fullConfirm');
  box.innerHTML =
    `${recordsSummary(p, S.entries.length)} ${esc(evidenceSummary(check))} ` +
    `<button type="button" class="btn small" id="doFullRestore">${restoreLabel(check)}</button> ` +
    '<button type="button" class="btn ghost small" id="noFullRestore">やめる</button>';
  box.hidden = false;
  $('fullList').innerHTML =
    pathList('戻せないファイル', check.failed) +
    pathList('内容一覧にないファイル', check.unlisted) +
    pathList('ファイルが見つからなくなる記録', entriesNaming(p.items, check.missing));
}

function confirmRestore() {
  if (!pending || running) return;
  if (!post({ op: 'fullRestore', folder: pending.check.folder })) {
    say(NO_HOST);
    return;
  }
  setRunning('restore');
  $('fullConfirm').hidden = true;
  say(STEP.restore);
}

// The backup's entries with each file that went beside a different one named by its new path.
export function withRenamed(p, renamed) {
  const moved = new Map(renamed.map((m) => [m.from, m.to]));
  if (!moved.size) return p;
  const items = p.items.map((e) =>
    e && Array.isArray(e.files) ? { ...e, files: e.files.map((f) => (f && moved.has(f.path) ? { ...f, path: moved.get(f.path) } : f)) } : e,
  );
  return { ...p, items };
}

export function __nativeFullRestored(r) {
  setRunning(null);
  const p = pending && pending.p;
  closeConfirm();
  if (!p || !r || typeof r !== 'object' || typeof r.error === 'string') {
    say(`${r && typeof r.error === 'string' ? r.error : '戻せませんでした。'} いまの記録もそのままです。`);
    return;
  }
  const renamed = Array.isArray(r.renamed)
    ? r.renamed.filter((m) => m && typeof m.from === 'string' && typeof m.to === 'string')
    : [];
  const existing = Array.isArray(r.existing)
    ? r.existing.filter((m) => m && typeof m.from === 'string' && typeof m.to === 'string')
    : [];
  const failed = texts(r.failed);
  const missing = texts(r.missing);
  markMissing(missing);
  if (!restore(withRenamed(p, [...renamed, ...existing]))) {
    say(`証憑ファイルは戻しましたが、${NOT_RESTORED}`);
  } else {
    let text = `${RESTORED}証憑ファイルは ${count(r.placed)}件 を戻し、同じ内容の ${count(r.same)}件 はそのままにしました。`;
    if (renamed.length) text += `同じ名前で内容の違うファイルがあったため、${renamed.length}件 は番号を付けた名前で置きました。`;
    if (failed.length) text += `内容一覧と合わないため ${failed.length}件 は戻していません。`;
    if (missing.length) {
      text += `記録 ${entryCount(p.items, missing)}件 の添付ファイル ${missing.length}件 が見つかりません（台帳に「ファイルが見つかりません」と表示します）。`;
    }
    say(text);
  }
  $('fullList').innerHTML =
    pathList('番号を付けた名前で置いたファイル', renamed.map((m) => `${m.from} → ${m.to}`)) +
    pathList('戻していないファイル', failed) +
    pathList('ファイルが見つからない記録', entriesNaming(p.items, missing));
}

function onClick(ev) {
  if (!(ev.target instanceof Element)) return;
  if (ev.target.closest('#doFullRestore')) confirmRestore();
  else if (ev.target.closest('#noFullRestore')) closeConfirm();
}

export default {
  name: 'fullBackup',
  order: 82,
  setup() {
    $('fullBackupPart').innerHTML = MARKUP;
    $('fullBackupBtn').addEventListener('click', backUp);
    $('fullRestoreBtn').addEventListener('click', startRestore);
    document.addEventListener('click', onClick);
    Object.assign(window, { __nativeFullProgress, __nativeFullBackedUp, __nativeFullChecked, __nativeFullRestored });
  },
  render: renderFull,
};
