// The household-finance import section at the bottom of the ledger tab: explanation, drop zone,
// preview with its tools and footer. The work itself is in exchange/mfimport.js.
import { $ } from '../foundation/format.js';
import {
  MF, mfLoadFiles, mfRender, mfRowsHtml, setShowRows, mfTickVisible, mfTick, mfSetAcct, mfCancel, mfAddChecked,
} from '../exchange/mfimport.js';
import { pagerMarkup, pagedTable, setupPager } from './pager.js';

// Rows on one page of the preview: each expense row carries a select of every account.
export const MF_PAGE = 50;

const MARKUP = `
<details class="panel mf" id="mfImp">
  <summary><h2>マネーフォワード ME の CSV をお持ちの方はこちら</h2></summary>
  <p class="small mf-lead">マネーフォワード ME の家計簿から書き出した CSV を読み込み、選んだ副業の行だけを記録に追加します。CSV の書き出しはマネーフォワード ME のプレミアム会員の機能で、Web版の家計簿画面のいちばん下にある「ダウンロード」から1か月分ずつ書き出せます。</p>
  <div class="mf-drop" id="mfDrop">
    <b>ここに CSV ファイルをドラッグ＆ドロップ</b>
    <span class="small">何か月分かのファイルを、まとめて入れられます</span>
    <label class="btn mf-pick">ファイルを選ぶ<input type="file" id="mfFile" class="mf-file" accept=".csv,text/csv" multiple></label>
  </div>
  <p class="status mf-msg" id="mfMsg" role="status" aria-live="polite"></p>
  <div class="mf-preview" id="mfPreview" hidden>
    <p class="mf-warn">家計簿には私用の買い物も入っています。副業に使ったものだけにチェックを入れてください。大項目が「事業・副業」の行は、はじめからチェックが入っています。</p>
    <div class="mf-tools">
      <label>表示する年 <select id="mfYear"></select></label>
      <label class="mf-check"><input type="checkbox" id="mfBizOnly"> 大項目が「事業・副業」の行だけ表示</label>
      <span class="mf-buttons">
        <button type="button" class="btn" id="mfAll">表示中をすべて選ぶ</button>
        <button type="button" class="btn" id="mfNone">選択を外す</button>
      </span>
    </div>
    <div class="mf-scroll" id="mfScroll">
      <table class="list mf-table" id="mfTable" tabindex="-1">
        <caption id="mfCaption" class="mf-sr">読み込んだ行</caption>
        <thead><tr><th><span class="mf-sr">選ぶ</span></th><th>日付</th><th>区分</th><th>内容</th><th>家計簿の分類</th><th class="r">金額</th><th>科目（経費）</th></tr></thead>
        <tbody id="mfBody"></tbody>
      </table>
    </div>
    ${pagerMarkup('mfPager', '読み込んだ行のページ')}
    <div class="mf-foot">
      <label id="mfBizRow" hidden>追加する事業 <select id="mfBiz"></select></label>
      <button type="button" class="btn primary" id="mfAdd" disabled>選んだ 0 件を記録に追加</button>
      <button type="button" class="btn" id="mfCancel">読み込みをやめる</button>
    </div>
    <p class="small">プラスの金額は収入、マイナスの金額は経費として読み込みます。振替の行と計算対象外の行は表示しません。以前に取り込んだ行は「取り込み済み」と表示され、二重には追加されません。</p>
  </div>
  <p class="small mf-close">ファイルの中身はこのパソコンの中だけで読み取り、どこにも送りません。この機能はタマリノ独自のもので、マネーフォワード ME を運営する会社とは関係ありません。</p>
</details>`;

// New rows or another year or side-business choice start on the first page.
const table = pagedTable(
  { pager: 'mfPager', body: 'mfBody', caption: 'mfCaption', scroll: 'mfScroll', table: 'mfTable' },
  { size: MF_PAGE, unit: '行', title: '読み込んだ行', html: mfRowsHtml, redraw: () => mfRender() },
);
const showRows = (visible) => table.show(visible, [MF.rows, $('mfYear').value, $('mfBizOnly').checked]);

const carriesFiles = (ev) => !!ev.dataTransfer && [...ev.dataTransfer.types].includes('Files');

// A drop zone that is lit while files are dragged over it and hands dropped files to `load`.
export function dropZone(zone, load) {
  const over = (ev) => {
    ev.preventDefault();
    if (ev.dataTransfer) ev.dataTransfer.dropEffect = 'copy';
    zone.classList.add('over');
  };
  zone.addEventListener('dragenter', over);
  zone.addEventListener('dragover', over);
  zone.addEventListener('dragleave', (ev) => {
    if (!zone.contains(ev.relatedTarget)) zone.classList.remove('over');
  });
  zone.addEventListener('dragend', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (ev) => {
    ev.preventDefault();
    zone.classList.remove('over');
    load(ev.dataTransfer ? ev.dataTransfer.files : []);
  });
}

// A file input that hands its files to `load` and is emptied, so the same file can be chosen again.
export function fileInput(input, load) {
  input.addEventListener('change', () => {
    const files = [...input.files];
    input.value = '';
    load(files);
  });
}

function setupDrop() {
  dropZone($('mfDrop'), mfLoadFiles);
  // A file dropped anywhere else neither loads nor replaces the page in the web view.
  const guard = (ev) => {
    if (!carriesFiles(ev) || ev.defaultPrevented) return;
    ev.preventDefault();
    ev.dataTransfer.dropEffect = 'none';
  };
  document.addEventListener('dragover', guard);
  document.addEventListener('drop', guard);
}

function setup() {
  setShowRows(showRows);
  setupPager($('mfPager'), table.turn);
  fileInput($('mfFile'), mfLoadFiles);
  setupDrop();
  $('mfYear').addEventListener('change', () => mfRender());
  $('mfBizOnly').addEventListener('change', () => mfRender());
  $('mfAll').addEventListener('click', () => mfTickVisible(true));
  $('mfNone').addEventListener('click', () => mfTickVisible(false));
  $('mfBody').addEventListener('change', (ev) => {
    const el = ev.target;
    if (el.dataset.mfrow !== undefined) mfTick(Number(el.dataset.mfrow), el.checked);
    else if (el.dataset.mfacct !== undefined) mfSetAcct(Number(el.dataset.mfacct), el.value);
  });
  $('mfAdd').addEventListener('click', () => mfAddChecked());
  $('mfCancel').addEventListener('click', () => mfCancel());
}

export default {
  name: 'mfimport',
  order: 38,
  tab: 'ledger',
  markup: MARKUP,
  setup,
};
