// Entry form: adds, edits and copies one entry at a time, converts foreign amounts at the typed
// rate, shows the live line and the write-off choices, and extends the lists on the spot.
// readForm, formProblem and liveText are pure (they take the fields as a plain object).
import { S, saveEntry, saveSettings, rerender } from '../foundation/state.js';
import { yc } from '../foundation/store.js';
import { entryById } from '../foundation/entry-change.js';
import { $, esc, yen, todayStr } from '../foundation/format.js';
import { CUR, SRC_TYPES, isFx, acctOf, srcList, acctList, defaultAcct, cust } from '../model/vocab.js';
import { assetOptions, deductible, deductibleIn, isAsset, yearOf, ASSET_MIN } from '../model/depreciation.js';
import { bizList, bizOf } from '../model/totals.js';
import { addMonths } from '../tax/dates.js';
import { REDUCED_RATE } from '../tax/consumption-class.js';
import { attach, formFiles, startFiles, filesSaved, unattach, __nativeAttached } from './attach.js';
import { revealEntry } from './ledger.js';

const ADD = '__add';
const FIRST_ACCT = '通信費';
const NO_BIZ_TEXT = '（分けない）';
const LIFE_DEFAULT = 4;
const NAME_MAX = 30;

// Fields the form owns. An edit replaces these and keeps every other stored field (the import's
// mfId, and whatever a later version adds), so the import still recognises an edited row.
const FORM_FIELDS = ['date', 'kind', 'source', 'memo', 'currency', 'foreign', 'fx', 'amount', 'ratio',
  'withholding', 'evidence', 'biz', 'account', 'asset', 'files', 'taxRate', 'sellerRegistered', 'id', 'updatedAt'];

const ADD_TEXT = {
  biz: ['追加する事業の名前', '例：ゲーム制作'],
  acct: ['追加する勘定科目の名前', '例：研修費'],
  income: ['追加する収益元の名前', '例：YouTube広告収入'],
  expense: ['追加する支払先の名前', '例：撮影機材レンタル'],
};

// A typed decimal; empty or unreadable counts as 0.
const decimal = (v) => {
  const n = Number(String(v ?? '').trim() || 0);
  return Number.isFinite(n) ? n : 0;
};
const whole = (v) => Math.round(decimal(v));
const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n));
const currencyOf = (code) => (Object.hasOwn(CUR, code) ? code : 'JPY');

// The entry the fields describe, without id and updatedAt, fields in the stored order.
// f: { kind, date, source, memo, currency, amount, fx, ratio, withholding, evidence, biz,
//      account, assetShown, method, life, reduced, unregistered } with the inputs' texts and
//      checks, and files: the attached files.
export function readForm(f = formFields()) {
  const currency = currencyOf(f.currency);
  const expense = f.kind === 'expense';
  const typed = decimal(f.amount);
  let foreign = null;
  let fx = null;
  let amount;
  if (currency === 'JPY') {
    amount = Math.round(typed);
  } else {
    foreign = typed;
    fx = decimal(f.fx);
    // One rounding, on the product; the won is quoted per 100.
    amount = Math.round((foreign * fx) / CUR[currency].per);
  }
  const e = {
    date: String(f.date || ''),
    kind: expense ? 'expense' : 'income',
    source: String(f.source ?? ''),
    memo: String(f.memo ?? '').trim(),
    currency,
    foreign,
    fx,
    amount,
    ratio: expense ? clamp(whole(f.ratio), 0, 100) : 100,
    withholding: expense ? 0 : whole(f.withholding),
    evidence: String(f.evidence ?? '').trim(),
  };
  if (f.biz) e.biz = String(f.biz);
  if (expense) e.account = String(f.account ?? '');
  if (expense && amount >= ASSET_MIN && f.assetShown && f.method) {
    const life = String(f.life ?? '').trim() === '' ? LIFE_DEFAULT : whole(f.life);
    e.asset = { method: f.method, life: clamp(life, 2, 50) };
  }
  // Left out when there are none, like the other optional fields.
  if (Array.isArray(f.files) && f.files.length) e.files = f.files;
  // The consumption tax's exceptions, for the accounting programs' files: stored only when set.
  if (f.reduced) e.taxRate = REDUCED_RATE;
  if (expense && f.unregistered) e.sellerRegistered = false;
  return e;
}

// The first check that fails, as [message, field to focus], or null.
export function formProblem(e) {
  if (!e.date) return ['日付を入れてください。', null];
  if (isFx(e) && !e.fx) return ['外貨の場合は、その日のTTMを入れてください。', 'eFx'];
  if (!e.amount) return ['金額を入れてください。', null];
  return null;
}

// The live line for an entry as read (before) and again after the write-off choice (after).
export function liveText(before, after, selectedYear) {
  const parts = [];
  if (isFx(before) && before.foreign) {
    parts.push(before.fx ? '円換算 ' + yen(before.amount) : 'TTMを入れると円に換算します');
  }
  if (before.kind === 'expense' && before.amount && before.ratio !== 100) {
    parts.push('経費にするのは ' + yen(deductible(before)));
  }
  if (after && after.kind === 'expense' && after.amount >= ASSET_MIN) {
    if (isAsset(after)) {
      const Y = after.date ? yearOf(after) : selectedYear;
      parts.push('この年に経費にするのは ' + yen(deductibleIn(after, Y)) + '（残りは翌年以降）');
    } else if (after.asset && after.asset.method === 'shougaku') {
      parts.push('この年に全額を経費にします（年300万円まで）');
    }
  }
  return parts.join(' ／ ');
}

// An edited entry: the stored fields the form does not own, then the form's, id and time last.
export function mergeEdit(stored, e, id, updatedAt) {
  const kept = {};
  for (const [k, v] of Object.entries(stored || {})) if (!FORM_FIELDS.includes(k)) kept[k] = v;
  return { ...e, ...kept, id, updatedAt };
}

// ---- the form on the page ----

function formFields() {
  return {
    kind: S.kind,
    date: $('eDate').value,
    source: $('eSource').value,
    memo: $('eMemo').value,
    currency: $('eCur').value,
    amount: $('eAmt').value,
    fx: $('eFx').value,
    ratio: $('eRatio').value,
    withholding: $('eWh').value,
    evidence: $('eEv').value,
    biz: $('eBiz').value,
    account: $('eAcct').value,
    assetShown: !$('assetRow').hidden,
    method: $('eAsset').value,
    life: $('eLife').value,
    reduced: !$('taxRow').hidden && $('eReduced').checked,
    unregistered: !$('taxRow').hidden && $('eUnreg').checked,
    files: formFiles(),
  };
}

const option = (v, text, selected) =>
  `<option value="${esc(v)}"${selected ? ' selected' : ''}>${esc(text)}</option>`;

// The names in order, the current one appended when missing, then the add item.
export function fillSelect(sel, names, current) {
  const list = [...names];
  if (current != null && current !== '' && !list.includes(current)) list.push(current);
  const chosen = current != null && current !== '' ? current : list[0];
  sel.innerHTML =
    list.map((n) => option(n, n, n === chosen)).join('') + option(ADD, '＋ 項目を追加…', false);
  sel.dataset.names = names.join('\n');
  return sel.value;
}

// A business that is no longer in the list shows as none.
export function fillBiz(current) {
  const names = bizList().filter((n) => typeof n === 'string' && n !== '');
  const chosen = names.includes(current) ? current : '';
  const sel = $('eBiz');
  sel.innerHTML =
    option('', NO_BIZ_TEXT, chosen === '') +
    names.map((n) => option(n, n, n === chosen)).join('') +
    option(ADD, '＋ 事業を追加…', false);
  sel.dataset.names = names.join('\n');
  S.prevBiz = chosen;
}

function show(id, on) {
  $(id).hidden = !on;
}

export function setKind(kind) {
  S.kind = kind === 'expense' ? 'expense' : 'income';
  const expense = S.kind === 'expense';
  for (const b of document.querySelectorAll('#kindSeg [data-kind]')) {
    b.setAttribute('aria-pressed', String(b.dataset.kind === S.kind));
  }
  const src = $('eSource');
  const list = srcList(S.kind);
  const before = src.value;
  S.prevSrc = fillSelect(src, list, list.includes(before) ? before : list[0]);
  hideAdd();
  show('ratioRow', expense);
  show('acctRow', expense);
  show('whRow', !expense);
  show('unregRow', expense);
  syncTaxRow();
  if (!expense) {
    show('assetRow', false);
    show('lifeRow', false);
  } else if (!S.acctTouched) {
    setAcct(defaultAcct(S.prevSrc));
  }
  calcLine();
}

// The consumption-tax checks matter to a registered seller only: shown for a year with the
// registration, and for an entry that has one of them set.
function syncTaxRow() {
  const y = Number(String($('eDate').value).slice(0, 4)) || S.year;
  show('taxRow', !!yc(y).invoice || $('eReduced').checked || $('eUnreg').checked);
}

function setAcct(name) {
  S.prevAcct = fillSelect($('eAcct'), acctList(), name);
}

// Brings the write-off rows in line with the entry being typed; keep is a stored method to prefer.
export function syncAsset(e, keep) {
  const sel = $('eAsset');
  if (!e || e.kind !== 'expense' || !(e.amount >= ASSET_MIN)) {
    show('assetRow', false);
    show('lifeRow', false);
    return;
  }
  show('assetRow', true);
  const want = keep || sel.value;
  const options = assetOptions(e);
  const chosen = options.some(([m]) => m === want) ? want : options[0][0];
  const html = options.map(([m, label]) => option(m, label, m === chosen)).join('');
  if (sel.dataset.html !== html) {
    sel.innerHTML = html;
    sel.dataset.html = html;
  }
  sel.value = chosen;
  show('lifeRow', chosen === 'teigaku');
}

const FX_HINT = (c) => (c.per > 1 ? `${c.per}${c.unit}` : `1${c.unit}`);

// Labels, write-off rows and the live line; runs on every keystroke, so it touches only the form.
export function calcLine(keep) {
  const code = currencyOf($('eCur').value);
  const c = CUR[code];
  const fx = code !== 'JPY';
  show('fxRow', fx);
  setText('eAmtLabel', `金額（${c.unit}）`);
  if (fx) {
    setText('eFxLabel', `その日のTTM（${FX_HINT(c)}あたりの円）`);
    const hint = '例：' + c.ex;
    if ($('eFx').placeholder !== hint) $('eFx').placeholder = hint;
  }
  const before = readForm();
  syncAsset(before, keep);
  const after = before.kind === 'expense' && before.amount >= ASSET_MIN ? readForm() : null;
  setText('calcLine', liveText(before, after, Number(S.year)));
}

function setText(id, text) {
  const el = $(id);
  if (el.textContent !== text) el.textContent = text;
}

export function openAdd(type) {
  S.adding = type;
  show('addRow', true);
  const [label, hint] = ADD_TEXT[type === 'src' ? S.kind : type];
  $('addLabel').textContent = label;
  $('addName').placeholder = hint;
  $('addName').value = '';
  $('addMsg').textContent = '';
  show('addTypeRow', type === 'src' && S.kind === 'income');
  $('addType').value = 'consumer';
  $('addName').focus();
}

export function hideAdd() {
  S.adding = null;
  show('addRow', false);
}

export function doAdd() {
  const name = $('addName').value.trim().replace(/\s+/g, ' ');
  if (!name) {
    $('addMsg').textContent = '名前を入れてください。';
    return;
  }
  if (name.length > NAME_MAX) {
    $('addMsg').textContent = `${NAME_MAX}文字以内にしてください。`;
    return;
  }
  const s = S.settings;
  if (S.adding === 'biz') {
    const list = bizList();
    if (!list.includes(name)) list.push(name);
    fillBiz(name);
  } else if (S.adding === 'acct') {
    if (!acctList().includes(name)) cust().accounts.push(name);
    setAcct(name);
    S.acctTouched = true;
  } else {
    const kind = S.kind;
    if (!srcList(kind).includes(name)) {
      cust()[kind].push(name);
      if (kind === 'income') {
        const type = $('addType').value;
        s.srcType = { ...s.srcType, [name]: Object.hasOwn(SRC_TYPES, type) ? type : 'consumer' };
      } else {
        cust().acctMap[name] = $('eAcct').value;
      }
    }
    S.prevSrc = fillSelect($('eSource'), srcList(kind), name);
  }
  saveSettings();
  hideAdd();
  // Other screens list the custom names (the situation screen); the form keeps its fields.
  rerender();
  $('calcLine').textContent = `「${name}」を追加しました。`;
}

export function resetForm() {
  S.editing = null;
  S.acctTouched = false;
  const form = $('entryForm');
  for (const id of ['eMemo', 'eAmt', 'eFx', 'eEv']) $(id).value = '';
  $('eCur').value = 'JPY';
  $('eDate').value = todayStr();
  $('eRatio').value = '100';
  $('eWh').value = '0';
  $('eLife').value = String(LIFE_DEFAULT);
  $('eReduced').checked = false;
  $('eUnreg').checked = false;
  // No method is carried over: the next entry is offered the first method again.
  $('eAsset').innerHTML = '';
  delete $('eAsset').dataset.html;
  setAcct(FIRST_ACCT);
  const view = S.bizView;
  fillBiz(view && view !== '*' ? view : S.prevBiz || '');
  $('formTitle').textContent = '記録を追加';
  $('saveBtn').textContent = '追加する';
  show('cancelEdit', false);
  form.dataset.state = 'add';
  startFiles();
  setKind(S.kind);
}

const findEntry = (id) => entryById(S.entries, id);

// Fills the form from an entry: the copy's rate stays empty, an edit keeps the entry's own.
function fillFrom(e, asCopy) {
  const cur = currencyOf(e.currency);
  const fx = cur !== 'JPY';
  $('eCur').value = cur;
  $('eMemo').value = e.memo ?? '';
  $('eAmt').value = String(fx ? (e.foreign ?? '') : (e.amount ?? ''));
  $('eFx').value = !asCopy && fx && e.fx != null ? String(e.fx) : '';
  $('eRatio').value = String(typeof e.ratio === 'number' ? e.ratio : 100);
  $('eWh').value = String(typeof e.withholding === 'number' ? e.withholding : 0);
  $('eEv').value = e.evidence ?? '';
  const expense = e.kind === 'expense';
  $('eReduced').checked = e.taxRate === REDUCED_RATE;
  $('eUnreg').checked = expense && e.sellerRegistered === false;
  S.acctTouched = expense;
  setKind(e.kind);
  // A source no longer in the list is offered all the same, so the entry keeps it.
  S.prevSrc = fillSelect($('eSource'), srcList(S.kind), e.source);
  if (expense) setAcct(acctOf(e));
  fillBiz(bizOf(e));
}

function scrollToForm() {
  $('entryForm').closest('section').scrollIntoView({ behavior: 'smooth', block: 'start' });
  $('eDate').focus({ preventScroll: true });
}

export function copyEntry(id) {
  const e = findEntry(id);
  if (!e) return;
  resetForm();
  const d = addMonths(e.date, 1);
  if (!Number.isNaN(d.getTime())) {
    $('eDate').value = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  }
  fillFrom(e, true);
  $('formTitle').textContent = '記録を追加（複製）';
  $('entryForm').dataset.state = 'copy';
  calcLine();
  let msg = '翌月の同じ日付で複製しました。日付や金額を確かめて「追加する」を押してください。';
  if (isFx(e)) msg += '外貨の場合は、その日のTTMを入れ直してください。';
  $('calcLine').textContent = msg;
  scrollToForm();
}

export function editEntry(id) {
  const e = findEntry(id);
  if (!e) return;
  S.editing = e.id;
  $('eDate').value = e.date ?? '';
  $('eLife').value = String(e.asset && e.asset.life ? e.asset.life : LIFE_DEFAULT);
  fillFrom(e, false);
  startFiles(e.files);
  calcLine(e.asset && e.asset.method);
  $('formTitle').textContent = '記録を編集';
  $('saveBtn').textContent = '変更を保存';
  show('cancelEdit', true);
  $('entryForm').dataset.state = 'edit';
  scrollToForm();
}

async function submit() {
  const e = readForm();
  const problem = formProblem(e);
  if (problem) {
    $('calcLine').textContent = problem[0];
    if (problem[1]) $(problem[1]).focus();
    return;
  }
  const editing = S.editing;
  const id = editing ?? 'e' + Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
  const stored = editing ? findEntry(editing) : null;
  const entry = mergeEdit(stored, e, id, new Date().toISOString());
  const btn = $('saveBtn');
  const year = S.year;
  const entryYear = yearOf(entry);
  // Switched before the save, so its one render already shows the entry's year.
  if (Number.isFinite(entryYear) && entryYear !== S.year) S.year = entryYear;
  btn.disabled = true;
  // The ledger shows the page that holds the saved entry.
  revealEntry(id);
  try {
    await saveEntry(entry);
  } catch (err) {
    revealEntry(null);
    S.year = year;
    $('calcLine').textContent = `保存できませんでした（${(err && err.code) || 'error'}）。もう一度お試しください。`;
    return;
  } finally {
    btn.disabled = false;
  }
  // The entry names its files now: only those taken off it go, before the reset retires the rest.
  filesSaved();
  resetForm();
  $('calcLine').textContent = '保存しました。';
}

// Lists changed elsewhere (a custom name deleted, a backup restored): refilled unless in use.
function followLists() {
  const active = document.activeElement;
  const keepGone = S.editing != null || $('entryForm').dataset.state === 'copy';
  const src = $('eSource');
  const list = srcList(S.kind);
  if (active !== src && src.dataset.names !== list.join('\n')) {
    const cur = src.value;
    S.prevSrc = fillSelect(src, list, keepGone || list.includes(cur) ? cur : list[0]);
    if (S.kind === 'expense' && !S.acctTouched) setAcct(defaultAcct(S.prevSrc));
  }
  const acct = $('eAcct');
  const accts = acctList();
  if (active !== acct && acct.dataset.names !== accts.join('\n')) {
    const cur = acct.value;
    setAcct(keepGone || accts.includes(cur) ? cur : FIRST_ACCT);
  }
  const biz = $('eBiz');
  if (active !== biz && biz.dataset.names !== bizList().join('\n')) fillBiz(biz.value);
}

const MARKUP = `<section class="panel entry-panel" aria-labelledby="formTitle">
<h2 id="formTitle">記録を追加</h2>
<form id="entryForm" class="entry-form" autocomplete="off">
  <div class="field double"><span class="lbl" id="kindLbl">区分</span>
    <div id="kindSeg" class="seg" role="group" aria-labelledby="kindLbl">
      <button type="button" class="seg-btn" data-kind="income" aria-pressed="true">収入</button><button type="button" class="seg-btn" data-kind="expense" aria-pressed="false">経費</button>
    </div></div>
  <label class="field"><span class="lbl">日付（売上・支払いの日）</span><input type="date" id="eDate" required></label>
  <label class="field"><span class="lbl">収益元・支払先</span><select id="eSource"></select></label>
  <label class="field" id="bizRow"><span class="lbl">事業（分けて記録する場合）</span><select id="eBiz"></select></label>
  <label class="field double"><span class="lbl">内容（マイナンバー・口座番号は書かない）</span><input type="text" id="eMemo" maxlength="200" placeholder="例：9月分の売上（投げ銭）"></label>
  <label class="field" id="acctRow" hidden><span class="lbl">勘定科目（事業所得で使う）</span><select id="eAcct"></select></label>
  <label class="field"><span class="lbl">通貨</span><select id="eCur">
    <option value="JPY">円</option><option value="USD">米ドル（USD）</option><option value="EUR">ユーロ（EUR）</option><option value="CNY">人民元（CNY）</option><option value="KRW">韓国ウォン（KRW）</option></select></label>
  <label class="field" id="fxRow" hidden><span class="lbl" id="eFxLabel">その日のTTM（1ドルあたりの円）</span><input type="number" id="eFx" min="0" step="any" inputmode="decimal" placeholder="例：160.72"></label>
  <label class="field"><span class="lbl" id="eAmtLabel">金額（円）</span><input type="number" id="eAmt" min="0" step="0.01" required inputmode="decimal"></label>
  <label class="field" id="ratioRow" hidden><span class="lbl">仕事で使った割合（%）</span><input type="number" id="eRatio" min="0" max="100" step="1" value="100" inputmode="numeric"></label>
  <label class="field double" id="assetRow" hidden><span class="lbl">10万円以上の機材などの経費にしかた</span><select id="eAsset"></select></label>
  <label class="field" id="lifeRow" hidden><span class="lbl">耐用年数（年） <small>パソコンは4年</small></span><input type="number" id="eLife" min="2" max="50" step="1" value="4" inputmode="numeric"></label>
  <label class="field" id="whRow"><span class="lbl">差し引かれた税（円）</span><input type="number" id="eWh" min="0" step="1" value="0" inputmode="numeric"></label>
  <div class="field full" id="taxRow" hidden><span class="lbl" id="taxLbl">消費税（インボイス登録の年、会計ソフトへの書き出しに使う）</span>
    <div class="checks" role="group" aria-labelledby="taxLbl"><label><input type="checkbox" id="eReduced"> 軽減税率（8%）の対象</label>
    <label id="unregRow" hidden><input type="checkbox" id="eUnreg"> 支払先がインボイス未登録（経過措置で控除）</label></div></div>
  <label class="field double"><span class="lbl">証拠書類の保管場所</span><input type="text" id="eEv" maxlength="200" placeholder="例：売上明細CSV / データ/証憑/2026"></label>
  <div class="field full attach-field"><span class="lbl" id="attachLbl">添付ファイル（領収書・売上明細のPDFなど）</span>
    <div class="attach-row"><button type="button" class="btn" id="attachBtn">ファイルを添付</button>
    <ul id="attachList" class="attach-list" aria-labelledby="attachLbl" hidden></ul></div></div>
  <div class="field full add-row" id="addRow" hidden>
    <label class="add-name"><span class="lbl" id="addLabel"></span><input type="text" id="addName" maxlength="${NAME_MAX}"></label>
    <label id="addTypeRow"><span class="lbl">主な相手（インボイスの判断に使う）</span><select id="addType">
      <option value="consumer">国内の個人（消費者）</option><option value="b2b">国内の会社・事業者</option><option value="overseas">海外の運営会社</option></select></label>
    <span class="add-btns"><button type="button" class="btn" id="addOk">追加する</button><button type="button" class="btn" id="addCancel">やめる</button></span>
    <span id="addMsg" class="status" role="status"></span>
  </div>
  <div class="field full actions"><button type="submit" class="btn primary" id="saveBtn">追加する</button><button type="button" class="btn" id="cancelEdit" hidden>編集をやめる</button><span id="calcLine" class="status" role="status"></span></div>
</form></section>`;

// A select's add item puts the select back and opens the add row.
function onSelect(id, type, prevKey, fallback, after) {
  $(id).addEventListener('change', (ev) => {
    const sel = ev.target;
    if (sel.value === ADD) {
      sel.value = S[prevKey] || fallback();
      openAdd(type);
      return;
    }
    S[prevKey] = sel.value;
    after?.();
  });
}

function setup() {
  const form = $('entryForm');
  for (const id of ['eCur', 'eAmt', 'eFx', 'eRatio', 'eAcct', 'eDate', 'eLife']) {
    $(id).addEventListener('input', () => calcLine());
  }
  $('eAsset').addEventListener('change', () => calcLine());
  $('eDate').addEventListener('input', syncTaxRow);
  $('kindSeg').addEventListener('click', (ev) => {
    const b = ev.target.closest('[data-kind]');
    if (b) setKind(b.dataset.kind);
  });
  $('cancelEdit').addEventListener('click', () => resetForm());
  $('attachBtn').addEventListener('click', () => attach(readForm()));
  window.__nativeAttached = __nativeAttached;
  $('addOk').addEventListener('click', () => doAdd());
  $('addCancel').addEventListener('click', () => hideAdd());
  $('addName').addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' || ev.isComposing) return;
    ev.preventDefault();
    doAdd();
  });
  onSelect('eSource', 'src', 'prevSrc', () => srcList(S.kind)[0], () => {
    if (S.kind === 'expense' && !S.acctTouched) setAcct(defaultAcct(S.prevSrc));
    calcLine();
  });
  onSelect('eAcct', 'acct', 'prevAcct', () => FIRST_ACCT, () => {
    S.acctTouched = true;
    calcLine();
  });
  onSelect('eBiz', 'biz', 'prevBiz', () => '');
  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    submit();
  });
}

export default {
  name: 'entryForm',
  order: 25,
  tab: 'ledger',
  markup: MARKUP,
  setup,
  start: resetForm,
  // The entries by id, found while the user reads the first screen rather than at the first save.
  afterStart: () => findEntry(''),
  render() {
    // An entry deleted while it was open in the form is not brought back by a save.
    if (S.editing != null && !findEntry(S.editing)) resetForm();
    followLists();
  },
  // The situation screen deleted a custom name: the lists follow at once.
  customDeleted: followLists,
  click: {
    dup: (el) => copyEntry(el.dataset.dup),
    edit: (el) => editEntry(el.dataset.edit),
    unattach: (el) => unattach(el.dataset.unattach),
  },
};
