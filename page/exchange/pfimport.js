// The sales-report import: files into the preview (what will be added, what is skipped and why),
// the rates asked per currency and month, and the lines into the store in one save. The preview
// lives only here (PF); what lasts is the entries with their pf and pfKey, the rates and the
// income source chosen per platform.
import { S, lsSave, rerender, saveSettings } from '../foundation/state.js';
import { cleanEntry } from '../foundation/document.js';
import { CUR } from '../foundation/currencies.js';
import { yen, esc, $ } from '../foundation/format.js';
import { srcList } from '../model/vocab.js';
import { statusMsg, batchQueue, fillBizSelect, yearHint } from './mfimport.js';
import { LAYOUTS } from './pflayouts.js';
import { PF_MAX_BYTES, pfUnpack, pfReadText, shownName } from './pfread.js';
import {
  takenIndex, isTaken, planLines, rateKey, offeredRate, readRate, lineYen, lineLabel, foreignText, lineEntry,
} from './pfplan.js';

export const PF = fresh();

function fresh() {
  return { records: [], seen: new Map(), skips: new Map(), taken: 0, mode: 'month', rates: {}, lines: [] };
}

const NOT_REPORT = '売上レポートのファイル（.csv・.tsv・.txt、または .gz・.zip）を選んでください。';
const NOTHING = '取り込める行がありませんでした';
const SAVE_FAILED = '保存できませんでした。もう一度試してください。';
const READING = '読み込んでいます…';

export const pfMsg = (text, cls) => statusMsg($('pfMsg'), text, cls);
export const isReport = (f) => /\.(csv|tsv|txt|gz|zip)$/i.test(f.name) || /csv|zip|gzip|tab-separated/.test(String(f.type));

// A chosen file's reports: { reports: [{ name, pf, records, skips }] } or { error }.
export async function readReport(f) {
  const name = shownName(f.name);
  if (f.size > PF_MAX_BYTES) return { error: name + '：ファイルが大きすぎます' };
  let unpacked;
  try {
    unpacked = await pfUnpack(new Uint8Array(await f.arrayBuffer()), f.name);
  } catch {
    return { error: name + '：読み取れませんでした' };
  }
  if (unpacked.error) return unpacked;
  const reports = [];
  for (const t of unpacked.texts) {
    const got = pfReadText(t.text, t.name);
    if (got.error) return got;
    reports.push({ name: t.name, ...got });
  }
  return { reports };
}

const batches = batchQueue(loadBatch, isReport, () => pfMsg(NOT_REPORT, 'err'));

export function pfLoadFiles(files) {
  return batches.load(files);
}

function noteSkip(reason, file, line) {
  const s = PF.skips.get(reason);
  if (s) s.count++;
  else PF.skips.set(reason, { count: 1, file, line });
}

// Rows of the batch join the preview unless a file before them (in this or an earlier batch) had
// them, or the store has them already (counted as taken in before).
async function loadBatch(chosen, gen) {
  pfMsg(READING);
  const ix = takenIndex(S.entries);
  let added = 0;
  let taken = 0;
  const errors = await batches.readEach(chosen, gen, readReport, (got) => {
    for (const rep of got.reports) {
      for (const s of rep.skips) noteSkip(s.reason, rep.name, s.line);
      let seen = PF.seen.get(rep.pf);
      if (!seen) PF.seen.set(rep.pf, (seen = new Set()));
      for (const r of rep.records) {
        if (seen.has(r.key)) continue;
        seen.add(r.key);
        if (isTaken(ix, r)) {
          taken++;
          continue;
        }
        r.file = rep.name;
        PF.records.push(r);
        added++;
      }
    }
  });
  if (!errors) return;
  PF.taken += taken;
  PF.lines = planLines(PF.records, PF.mode);
  const tail = (taken ? `（取り込み済みの ${taken} 行は除外）` : '') + '。' + (errors.length ? ' ' + errors.join(' / ') : '');
  if (!PF.lines.length) {
    $('pfPreview').hidden = true;
    pfMsg(errors.length && !taken && !added ? errors.join(' / ') : NOTHING + tail, 'err');
    return;
  }
  fillBizSelect($('pfBiz'), $('pfBizRow'));
  $('pfPreview').hidden = false;
  pfRender();
  pfMsg(`${added} 行を読み込みました` + tail, errors.length ? 'err' : undefined);
}

export const sourceOf = (pf) => S.settings.pfSource?.[pf] || LAYOUTS[pf].source;

// The rates the lines need: [{ key, cur, month }] in order of currency and month.
export function neededRates(lines) {
  const out = new Map();
  for (const l of lines) if (l.cur !== 'JPY') out.set(rateKey(l.cur, l.month), { key: rateKey(l.cur, l.month), cur: l.cur, month: l.month });
  return [...out.values()].sort((a, b) => (a.key < b.key ? -1 : 1));
}

// The rate typed for a currency and month, else the one offered.
function rateText(need) {
  if (Object.hasOwn(PF.rates, need.key)) return PF.rates[need.key];
  const r = offeredRate(S.settings.pfRates || {}, need.cur, need.month);
  return r == null ? '' : String(r);
}
export const rateOf = (line) => (line.cur === 'JPY' ? null : readRate(rateText({ key: rateKey(line.cur, line.month), cur: line.cur, month: line.month })));

const curName = (cur) => (Object.hasOwn(CUR, cur) ? CUR[cur] : null);

function ratesHtml(needs) {
  return needs
    .map((n, i) => {
      const c = curName(n.cur);
      const unit = c ? `${c.per > 1 ? c.per : 1}${c.unit}あたりの円` : `1 ${n.cur} あたりの円`;
      const label = `${n.month.slice(0, 4)}年${Number(n.month.slice(5))}月の${c ? c.name : n.cur}（${unit}）`;
      return `<label class="pf-rate"><span>${esc(label)}</span><input type="text" inputmode="decimal" id="pfRate${i}" data-pfrate="${esc(n.key)}" value="${esc(rateText(n))}" placeholder="${esc(c && c.ex ? '例：' + c.ex : '')}" autocomplete="off"></label>`;
    })
    .join('');
}

function sourcesHtml(pfs) {
  const list = srcList('income');
  return pfs
    .map((pf) => {
      const cur = sourceOf(pf);
      const names = list.includes(cur) ? list : [...list, cur];
      const opts = names.map((n) => `<option${n === cur ? ' selected' : ''}>${esc(n)}</option>`).join('');
      return `<label>${esc(LAYOUTS[pf].name)} の収入の種類 <select data-pfsrc="${esc(pf)}">${opts}</select></label>`;
    })
    .join('');
}

function skipsHtml() {
  const items = [...PF.skips].map(([reason, s]) => `<li>${esc(reason)}：${s.count} 行（例：${esc(s.file)} ${s.line}行目）</li>`);
  if (PF.taken) items.unshift(`<li>以前に記録に追加した行：${PF.taken} 行</li>`);
  return items.join('');
}

// One preview line as a table row.
export function lineHtml(l) {
  const rate = rateOf(l);
  const y = lineYen(l, rate);
  const who = l.kind === 'income' ? sourceOf(l.pf) : LAYOUTS[l.pf].name;
  const pill = l.kind === 'income' ? '<span class="pill in">収入</span>' : '<span class="pill out">経費</span>';
  const product = l.product ? `<span class="small pf-product">${esc(l.product)}</span>` : '';
  return (
    `<tr><td class="num">${esc(l.date.replaceAll('-', '/'))}</td><td>${pill}</td><td>${esc(who)}</td>` +
    `<td class="mf-ct">${esc(lineLabel(l))}${product}</td>` +
    `<td class="num r">${esc(foreignText(l.cur, l.sum))}</td>` +
    `<td class="num r">${l.cur === 'JPY' ? '—' : rate == null ? '<span class="pf-missing">未入力</span>' : esc(String(rate))}</td>` +
    `<td class="num r">${y == null ? '—' : yen(y)}</td></tr>`
  );
}

// How the lines reach the table; the screen hands over its own (a page at a time).
let showLines = (lines) => {
  $('pfBody').innerHTML = lines.map(lineHtml).join('');
};
export function setShowLines(fn) {
  showLines = fn;
}

// The whole preview: choices drawn from the lines, then the table and the button.
export function pfRender() {
  const pfs = [...new Set(PF.lines.map((l) => l.pf))];
  $('pfSources').innerHTML = sourcesHtml(pfs);
  $('pfNotes').innerHTML = pfs.flatMap((pf) => LAYOUTS[pf].notes).map((n) => `<li>${esc(n)}</li>`).join('');
  const needs = neededRates(PF.lines);
  $('pfRates').hidden = needs.length === 0;
  $('pfRateList').innerHTML = ratesHtml(needs);
  const skips = skipsHtml();
  $('pfSkipBox').hidden = skips === '';
  $('pfSkips').innerHTML = skips;
  for (const el of document.querySelectorAll('input[name="pfMode"]')) el.checked = el.value === PF.mode;
  pfRenderLines();
}

// The table and the add button only: typing a rate keeps the inputs and their focus.
export function pfRenderLines() {
  showLines(PF.lines);
  const missing = neededRates(PF.lines).filter((n) => readRate(rateText(n)) == null).length;
  const btn = $('pfAdd');
  btn.textContent = `${PF.lines.length} 件を記録に追加`;
  btn.disabled = PF.lines.length === 0 || missing > 0;
  $('pfRateHint').textContent = missing ? `レートが未入力の月が ${missing} つあります。入力すると円の金額が出て、追加できるようになります。` : '';
}

export function pfSetRate(key, text) {
  PF.rates[key] = text;
  pfRenderLines();
}

export function pfSetMode(mode) {
  PF.mode = mode === 'each' ? 'each' : 'month';
  PF.lines = planLines(PF.records, PF.mode);
  pfRender();
}

export function pfSetSource(pf, name) {
  if (!Object.hasOwn(LAYOUTS, pf)) return;
  S.settings.pfSource = { ...S.settings.pfSource, [pf]: name };
  saveSettings();
  pfRenderLines();
}

export function pfCancel() {
  batches.cancel();
  Object.assign(PF, fresh());
  $('pfPreview').hidden = true;
  $('pfBody').innerHTML = '';
  pfMsg('');
}

// Adds every line in one save, with the rates used; a refused save puts both back.
export function pfAdd() {
  const lines = PF.lines;
  if (!lines.length || lines.some((l) => l.cur !== 'JPY' && rateOf(l) == null)) return;
  const biz = $('pfBiz').value;
  const stamp = new Date().toISOString();
  const entries = [];
  const used = {};
  for (const l of lines) {
    const rate = rateOf(l);
    if (rate != null) used[rateKey(l.cur, l.month)] = rate;
    const e = cleanEntry(lineEntry(l, { source: sourceOf(l.pf), rate, biz, updatedAt: stamp }));
    if (e) entries.push(e);
  }
  const before = S.entries;
  const rates = S.settings.pfRates;
  S.entries = before.concat(entries);
  S.settings.pfRates = { ...rates, ...used };
  if (!lsSave()) {
    S.entries = before;
    S.settings.pfRates = rates;
    pfMsg(SAVE_FAILED, 'err');
    return;
  }
  Object.assign(PF, fresh(), { mode: PF.mode });
  $('pfPreview').hidden = true;
  $('pfBody').innerHTML = '';
  rerender();
  pfMsg(`${entries.length} 件を記録に追加しました${yearHint(entries, S.year)}。もう一度同じレポートを読み込んでも、二重には追加されません。`, 'ok');
}
