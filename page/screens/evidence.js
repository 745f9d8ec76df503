// Evidence files (電子取引データ) in the backup panel: what the law asks and what the app keeps,
// where the files are, and the check that finds files changed or missing since they were attached.
// Also the click that opens an attached file, wherever its name is shown.
import { S, post, rerender } from '../foundation/state.js';
import { $, esc } from '../foundation/format.js';
import { FILE_URL, outLink } from './links.js';

const MARKUP = `
<div class="evidence-part" aria-labelledby="evidenceTitle">
  <h3 id="evidenceTitle">証憑ファイル（電子取引データ）</h3>
  <p class="small">メールやウェブで受け取った領収書・売上明細は、紙に印刷せずファイルのまま保存し、取引日・金額・取引先で探せるようにしておくことが求められています。あわせて、保存したファイルを勝手に直したり消したりしない仕組みも必要です。
  タマリノは記録に添付したファイルを上書きせずに保管し、ファイルごとのハッシュ値（SHA-256）と添付・削除の履歴を残します。直したり消したりしないことは、自分で決めた事務処理規程を備えて守ることで満たせます（${outLink(FILE_URL.ntaRules, '国税庁の規程のサンプル（個人事業者用あり）')}）。</p>
  <p class="small">「バックアップを書き出す」で書き出すのは記録だけです。添付したファイルも一緒に残すときは、上の「すべてをバックアップ」を使ってください。ファイルは「データフォルダを開く」で開くフォルダの中の「証憑」フォルダにあります。</p>
  <div class="backup-actions">
    <button type="button" class="btn" id="verifyEvidence">証憑を確認する</button>
    <span id="verifyMsg" class="status" role="status"></span>
  </div>
  <div id="verifyList" class="verify-list"></div>
</div>`;

// "12.3 KB": the size as people read it.
export function fileSize(n) {
  if (n < 1024) return `${n} B`;
  const units = ['KB', 'MB', 'GB'];
  let v = n / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
}

const CLIP_SVG =
  '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M21 11.5l-8.5 8.5a5 5 0 0 1-7-7l9-9a3.3 3.3 0 0 1 4.7 4.7l-9 9a1.7 1.7 0 0 1-2.4-2.4l8.3-8.3"/></svg>';

// The attached files the host did not find in the data folder, by path. Asked once after start,
// and kept up to date by the restore and by a click that finds nothing.
const missing = new Set();
export const MISSING_FILE = 'ファイルが見つかりません';
export const MISSING_SAID = 'このファイルは証憑フォルダに見つかりません。移したり消したりしていないか確かめ、すべてのバックアップがあればそこから戻してください。';

export const isMissing = (path) => missing.has(path);

// Marks the paths as missing; with `exact`, every other path is found again.
export function markMissing(paths, exact = false) {
  if (exact) missing.clear();
  for (const p of paths) missing.add(p);
}

// An attached file's name, which opens it with the desktop's default application, and its size;
// a missing file says so beside it.
export function fileLink(f) {
  const gone = missing.has(f.path);
  return (
    `<button type="button" class="link-btn${gone ? ' missing' : ''}" data-evidence="${esc(f.path)}" title="${gone ? MISSING_FILE : '既定のアプリで開く'}">${esc(f.name)}</button>` +
    `<span class="small num">${esc(fileSize(f.size))}</span>` +
    (gone ? `<span class="small missing-note">${MISSING_FILE}</span>` : '')
  );
}

// The paths of every file the entries name.
export function namedPaths(entries) {
  const paths = [];
  for (const e of entries) {
    if (!Array.isArray(e?.files)) continue;
    for (const f of e.files) if (f && typeof f.path === 'string') paths.push(f.path);
  }
  return paths;
}

// The ledger's paper clip with the number of files: a button that shows or hides the element
// `list` (the row of their names).
export function clipMark(files, key, list, open = false) {
  if (!Array.isArray(files) || !files.length) return '';
  const gone = files.filter((f) => f && missing.has(f.path)).length;
  const name = gone ? `添付ファイル（${files.length}件、うち${gone}件は${MISSING_FILE}）` : `添付ファイル（${files.length}件）`;
  return (
    `<button type="button" class="clip${gone ? ' missing' : ''}" data-clip="${esc(key)}" aria-expanded="${open}" aria-controls="${esc(list)}" ` +
    `title="${name}">${CLIP_SVG}<span class="num" aria-hidden="true">${files.length}</span><span class="sr-only">${name}</span></button>`
  );
}

export function verifyText({ checked, changed, missing }) {
  if (!checked) return 'まだ確認するファイルがありません。';
  if (!changed.length && !missing.length) return `${checked}件のファイルを確認しました。変わったファイルも、なくなったファイルもありません。`;
  return `${checked}件のファイルを確認しました。添付したときから変わったファイルが${changed.length}件、見つからないファイルが${missing.length}件あります。`;
}

// A heading with its list of paths (or other texts), as markup; nothing for an empty list.
export function pathList(title, paths) {
  if (!paths.length) return '';
  return `<h4>${esc(title)}</h4><ul>${paths.map((p) => `<li class="num">${esc(p)}</li>`).join('')}</ul>`;
}

const list = (v) => (Array.isArray(v) ? v.filter((p) => typeof p === 'string') : []);

// The host's answer about files it did not find: after the check at start (`exact`), or for one
// the user clicked.
export function __nativeEvidenceMissing(paths, exact) {
  const list = Array.isArray(paths) ? paths.filter((p) => typeof p === 'string') : [];
  const before = missing.size;
  markMissing(list, exact === true);
  if (exact === true ? before || missing.size : list.length) rerender();
  if (exact !== true) for (const p of list) sayMissing(p);
}

// The note beside a clicked file that is missing.
function sayMissing(path) {
  for (const el of document.querySelectorAll('[data-evidence]')) {
    if (el.dataset.evidence !== path) continue;
    const note = el.parentElement?.querySelector('.missing-note');
    if (note) {
      note.setAttribute('role', 'status');
      note.textContent = MISSING_SAID;
    }
  }
}

export function __nativeVerified(result) {
  const r = result && typeof result === 'object' ? result : {};
  const got = { checked: Number(r.checked) || 0, changed: list(r.changed), missing: list(r.missing) };
  $('verifyEvidence').disabled = false;
  $('verifyMsg').textContent = verifyText(got);
  $('verifyList').innerHTML = pathList('変わったファイル', got.changed) + pathList('見つからないファイル', got.missing);
}

function verify() {
  $('verifyEvidence').disabled = true;
  $('verifyMsg').textContent = '確認しています…';
  $('verifyList').textContent = '';
  if (!post({ op: 'verifyEvidence' })) __nativeVerified(null);
}

export default {
  name: 'evidence',
  order: 85,
  setup() {
    $('evidencePart').innerHTML = MARKUP;
    $('verifyEvidence').addEventListener('click', verify);
    window.__nativeVerified = __nativeVerified;
    window.__nativeEvidenceMissing = __nativeEvidenceMissing;
  },
  afterStart() {
    const paths = namedPaths(S.entries);
    if (paths.length) post({ op: 'missingEvidence', paths });
  },
  click: {
    evidence(el) {
      const path = el.dataset.evidence;
      if (missing.has(path)) sayMissing(path);
      // Asked even so: the file may be back.
      post({ op: 'openEvidence', path });
    },
  },
};
