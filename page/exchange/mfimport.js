// The household-finance import: files into the preview, the preview table, and the ticked rows
// into the store. The preview rows live only here (MF); what lasts is the entries with their mfId.
import { S, lsSave, rerender } from '../foundation/state.js';
import { cleanEntry } from '../foundation/document.js';
import { yen, esc, $ } from '../foundation/format.js';
import { acctList } from '../model/vocab.js';
import { bizList } from '../model/totals.js';
import { mfDecode, mfReadText, mfKey } from './mfread.js';

export const MF = { rows: [] };

// Exactly 20 MiB is still read.
export const MF_MAX_BYTES = 20 * 1024 * 1024;
export const MF_SOURCE = 'マネーフォワード ME';

const NOT_CSV = 'CSV ファイル（.csv）を選んでください。';
const NOTHING = '取り込める行がありませんでした。';
const SAVE_FAILED = '保存できませんでした。もう一度試してください。';
const ALL_REFUSED = '選んだ行は日付か金額が正しくないため、記録に追加できませんでした。';
const READING = '読み込んでいます…';

// An import's status line; class err or ok colours it.
export function statusMsg(el, text, cls) {
  el.textContent = text;
  el.classList.toggle('err', cls === 'err');
  el.classList.toggle('ok', cls === 'ok');
}

export function mfMsg(text, cls) {
  statusMsg($('mfMsg'), text, cls);
}

export const isCsv = (f) => /\.csv$/i.test(f.name) || String(f.type).includes('csv');

async function readFile(f) {
  if (f.size > MF_MAX_BYTES) return { error: f.name + '：ファイルが大きすぎます' };
  try {
    return mfReadText(mfDecode(new Uint8Array(await f.arrayBuffer())), f.name);
  } catch {
    return { error: f.name + '：読み取れませんでした' };
  }
}

const takenIds = () => new Set(S.entries.map((e) => e && e.mfId).filter(Boolean));

// Batches run one after another: a batch chosen while another is read waits for it and then
// de-duplicates against everything it added. Cancelling drops batches still under way: `readEach`
// stops after the file in hand when the import was cancelled meanwhile. Files that `accept`
// refuses are left out; a batch of none calls `refuse` instead.
export function batchQueue(loadBatch, accept, refuse) {
  let queue = Promise.resolve();
  let generation = 0;
  return {
    load(files) {
      const list = [...files].filter(accept);
      const gen = generation;
      const run = queue.then(() => (list.length ? loadBatch(list, gen) : refuse()));
      queue = run.catch(() => {});
      return run;
    },
    cancel() {
      generation++;
    },
    // Reads the files one after another and hands each result to `take`; gives the errors, or
    // null when the import was cancelled meanwhile.
    async readEach(files, gen, read, take) {
      const errors = [];
      for (const f of files) {
        const got = await read(f);
        if (gen !== generation) return null;
        if (got.error) errors.push(got.error);
        else take(got);
      }
      return errors;
    },
  };
}

const batches = batchQueue(loadBatch, isCsv, () => mfMsg(NOT_CSV, 'err'));

export function mfLoadFiles(files) {
  return batches.load(files);
}

async function loadBatch(csv, gen) {
  mfMsg(READING);
  const seen = new Set(MF.rows.map((r) => r.key));
  const fresh = [];
  let skipped = 0;
  const errors = await batches.readEach(csv, gen, readFile, (got) => {
    skipped += got.skipped;
    for (const r of got.rows) {
      const key = mfKey(r);
      if (seen.has(key)) continue;
      seen.add(key);
      fresh.push({ ...r, key });
    }
  });
  if (!errors) return;
  const taken = takenIds();
  for (const r of fresh) {
    r.dup = r.mfId !== '' && taken.has(r.mfId);
    r.checked = r.biz && !r.dup;
  }
  const hadRows = MF.rows.length > 0;
  // Array sort is stable: rows of one day keep their order.
  MF.rows = MF.rows.concat(fresh).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  if (!MF.rows.length) {
    mfMsg(errors.length ? errors.join(' / ') : NOTHING, 'err');
    $('mfPreview').hidden = true;
    return;
  }
  // A batch that adds nothing leaves the preview and its choices as they are.
  if (fresh.length || !hadRows) {
    fillChoices();
    $('mfPreview').hidden = false;
    mfRender();
  }
  let text = `${fresh.length} 行を読み込みました`;
  if (skipped) text += `（振替・計算対象外など ${skipped} 行は除外）`;
  text += '。';
  if (errors.length) text += ' ' + errors.join(' / ');
  mfMsg(text, errors.length ? 'err' : undefined);
}

function fillChoices() {
  const years = [...new Set(MF.rows.map((r) => r.date.slice(0, 4)))].sort();
  const pick = years.includes(String(S.year)) ? String(S.year) : '';
  $('mfYear').innerHTML =
    years.map((y) => `<option value="${esc(y)}"${y === pick ? ' selected' : ''}>${esc(y)}年の行</option>`).join('') +
    `<option value=""${pick === '' ? ' selected' : ''}>すべての年の行</option>`;
  $('mfBizOnly').checked = false;
  fillBizSelect($('mfBiz'), $('mfBizRow'));
}

// The business select of an import's footer ("指定しない" and the businesses), shown only when
// there is a business; the choice made stays while it is still a business.
export function fillBizSelect(sel, row) {
  const names = bizList();
  const keep = names.includes(sel.value) ? sel.value : '';
  sel.innerHTML =
    `<option value="">指定しない</option>` +
    names.map((n) => `<option value="${esc(n)}"${n === keep ? ' selected' : ''}>${esc(n)}</option>`).join('');
  row.hidden = names.length === 0;
}

// The rows a year ('' for all) and the side-business choice let through.
export function mfFilter(rows, year, bizOnly) {
  return rows.filter((r) => r.date.startsWith(year) && (!bizOnly || r.biz));
}

export function mfVisible() {
  return mfFilter(MF.rows, $('mfYear').value, $('mfBizOnly').checked);
}

const toAdd = (rows) => rows.filter((r) => r.checked && !r.dup);

// One cached option list per account shown, so 20,000 rows do not rebuild it 20,000 times.
function acctOptions() {
  const list = acctList();
  const cache = new Map();
  return (acct) => {
    let html = cache.get(acct);
    if (html === undefined) {
      const names = list.includes(acct) ? list : [...list, acct];
      html = names.map((a) => `<option${a === acct ? ' selected' : ''}>${esc(a)}</option>`).join('');
      cache.set(acct, html);
    }
    return html;
  };
}

function rowHtml(r, i, options) {
  const tick = r.dup
    ? '<span class="small">取り込み済み</span>'
    : `<input type="checkbox" data-mfrow="${i}"${r.checked ? ' checked' : ''} aria-label="${esc(r.date)} ${esc(r.ct)} を選ぶ">`;
  const acct =
    r.kind === 'income'
      ? '—'
      : r.dup
        ? esc(r.acct)
        : `<select data-mfacct="${i}" aria-label="勘定科目">${options(r.acct)}</select>`;
  const memo = r.memo ? `<span class="small mf-memo">${esc(r.memo)}</span>` : '';
  const cls = (r.dup ? ' mf-dup' : '') + (r.biz ? ' mf-biz' : '');
  return (
    `<tr${cls ? ` class="${cls.slice(1)}"` : ''}><td>${tick}</td>` +
    `<td class="num">${esc(r.date.replaceAll('-', '/'))}</td>` +
    (r.kind === 'income' ? '<td><span class="pill in">収入</span></td>' : '<td><span class="pill out">経費</span></td>') +
    `<td class="mf-ct">${esc(r.ct)}${memo}</td>` +
    `<td>${esc(r.l && r.m ? r.l + ' / ' + r.m : r.l || r.m)}</td>` +
    `<td class="num r">${yen(r.amount)}</td><td>${acct}</td></tr>`
  );
}

// The markup of preview rows. Row controls carry the row's place in MF.rows.
export function mfRowsHtml(rows) {
  if (!rows.length) return '<tr><td colspan="7" class="mf-none">この条件に合う行はありません。</td></tr>';
  const index = new Map(MF.rows.map((r, i) => [r, i]));
  const options = acctOptions();
  let html = '';
  for (const r of rows) html += rowHtml(r, index.get(r), options);
  return html;
}

// How the visible rows reach the table; the import's screen hands over its own (a page at a time).
let showRows = (visible) => {
  $('mfBody').innerHTML = mfRowsHtml(visible);
};

export function setShowRows(fn) {
  showRows = fn;
}

// The preview table and the add button.
export function mfRender() {
  const visible = mfVisible();
  showRows(visible);
  mfRenderCount(visible);
}

export function mfRenderCount(visible = mfVisible()) {
  const n = toAdd(visible).length;
  const btn = $('mfAdd');
  btn.textContent = `選んだ ${n} 件を記録に追加`;
  btn.disabled = n === 0;
}

// mfAll ticks every visible row not taken in before; mfNone unticks every visible row.
export function mfTickVisible(on) {
  for (const r of mfVisible()) r.checked = on && !r.dup;
  mfRender();
}

// A row's tick changes only the count: the table stays, and so does the keyboard focus.
export function mfTick(i, on) {
  const r = MF.rows[i];
  if (!r || r.dup) return;
  r.checked = on;
  mfRenderCount();
}

export function mfSetAcct(i, acct) {
  const r = MF.rows[i];
  if (r) r.acct = acct;
}

export function mfCancel() {
  batches.cancel();
  MF.rows = [];
  $('mfPreview').hidden = true;
  $('mfBody').innerHTML = '';
  mfMsg('');
}

// The entry a preview row becomes, before cleaning.
export function mfEntry(r, biz, updatedAt) {
  const cats = [r.l, r.m].filter(Boolean).join('/');
  return {
    date: r.date,
    kind: r.kind,
    source: (r.ct || MF_SOURCE).slice(0, 60),
    memo: [r.memo, cats].filter(Boolean).join(' ・ ').slice(0, 200),
    currency: 'JPY',
    amount: r.amount,
    ratio: 100,
    withholding: 0,
    evidence: (MF_SOURCE + (r.bank ? `（${r.bank}）` : '')).slice(0, 200),
    biz: biz || undefined,
    account: r.kind === 'expense' ? r.acct : undefined,
    updatedAt,
    mfId: r.mfId || undefined,
  };
}

// The hint after an import's count, naming the years added when none of them is on show.
export function yearHint(rows, pageYear) {
  const years = [...new Set(rows.map((r) => r.date.slice(0, 4)))];
  return years.includes(String(pageYear)) ? '' : `（${years.join('・')}年分。右上の「対象の年」で切り替えると見られます）`;
}

// The closing message; the hint names the years when none of them is the one on show.
export function mfAddedText(rows, pageYear) {
  const text = `${rows.length} 件を記録に追加しました` + yearHint(rows, pageYear);
  return (
    text +
    '。経費の「仕事で使った割合」は100%で入っています。私用と共用のものは、記録の一覧の「編集」から直してください。'
  );
}

// Adds the visible ticked rows in one save; a refused save puts the entry list back.
export function mfAddChecked() {
  const rows = toAdd(mfVisible());
  if (!rows.length) return;
  const before = S.entries;
  const biz = $('mfBiz').value;
  const stamp = new Date().toISOString();
  const added = [];
  const entries = [];
  for (const r of rows) {
    const e = cleanEntry(mfEntry(r, biz, stamp));
    if (!e) continue;
    entries.push(e);
    added.push(r);
  }
  if (!entries.length) {
    mfMsg(ALL_REFUSED, 'err');
    return;
  }
  S.entries = before.concat(entries);
  if (!lsSave()) {
    S.entries = before;
    mfMsg(SAVE_FAILED, 'err');
    return;
  }
  for (const r of added) {
    r.dup = true;
    r.checked = false;
  }
  rerender();
  mfRender();
  mfMsg(mfAddedText(added, S.year), 'ok');
}
