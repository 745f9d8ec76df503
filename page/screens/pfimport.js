// The sales-report import section on the ledger tab, under the household import: drop zone,
// preview with its mode, sources, rates, skipped rows and footer. The work is in exchange/pfimport.js;
// the drop zone, the file input, the pager and the table's look are the household import's.
import { $ } from '../foundation/format.js';
import {
  pfLoadFiles, pfRenderLines, setShowLines, lineHtml, pfSetRate, pfSetMode, pfSetSource, pfCancel, pfAdd,
} from '../exchange/pfimport.js';
import { pagerMarkup, pagedTable, setupPager } from './pager.js';
import { dropZone, fileInput, MF_PAGE } from './mfimport.js';

const MARKUP = `
<details class="panel mf" id="pfImp">
  <summary><h2>販売サイトの売上レポートを読み込む</h2></summary>
  <p class="small mf-lead">itch.io・Steam・Google Play・App Store・BOOTH から書き出した売上レポートを読み込み、収入（手数料が載っていれば手数料の経費も）を記録に追加します。外貨の分は月ごとのレートで円にします。同じレポートや期間の重なるレポートを読み込んでも、二重には追加されません。</p>
  <div class="mf-drop" id="pfDrop">
    <b>ここにレポートのファイルをドラッグ＆ドロップ</b>
    <span class="small">CSV・TSV・TXT のほか、Google Play の月別 ZIP や App Store の .gz もそのまま入れられます</span>
    <label class="btn mf-pick">ファイルを選ぶ<input type="file" id="pfFile" class="mf-file" accept=".csv,.tsv,.txt,.gz,.zip,text/csv,text/tab-separated-values,application/zip,application/gzip" multiple></label>
  </div>
  <p class="status mf-msg" id="pfMsg" role="status" aria-live="polite"></p>
  <div class="mf-preview" id="pfPreview" hidden>
    <fieldset class="pf-mode">
      <legend>記録のしかた</legend>
      <label class="mf-check"><input type="radio" name="pfMode" value="month" checked> 月ごとにまとめる</label>
      <label class="mf-check"><input type="radio" name="pfMode" value="each"> 1件ずつ</label>
    </fieldset>
    <div class="mf-tools" id="pfSources"></div>
    <ul class="small pf-notes" id="pfNotes"></ul>
    <fieldset class="pf-rates" id="pfRates" hidden>
      <legend>為替レート（その月の末日の TTM か、いつも使っているレート）</legend>
      <div class="pf-rate-list" id="pfRateList"></div>
      <p class="small pf-hint" id="pfRateHint"></p>
    </fieldset>
    <div class="mf-scroll" id="pfScroll">
      <table class="list mf-table" id="pfTable" tabindex="-1">
        <caption id="pfCaption" class="mf-sr">追加する記録</caption>
        <thead><tr><th>日付</th><th>区分</th><th>収益元・支払先</th><th>内容</th><th class="r">元の金額</th><th class="r">レート</th><th class="r">円</th></tr></thead>
        <tbody id="pfBody"></tbody>
      </table>
    </div>
    ${pagerMarkup('pfPager', '追加する記録のページ')}
    <div class="pf-skipped" id="pfSkipBox" hidden>
      <h3>追加しない行</h3>
      <ul class="small" id="pfSkips"></ul>
    </div>
    <div class="mf-foot">
      <label id="pfBizRow" hidden>追加する事業 <select id="pfBiz"></select></label>
      <button type="button" class="btn primary" id="pfAdd" disabled>0 件を記録に追加</button>
      <button type="button" class="btn" id="pfCancel">読み込みをやめる</button>
    </div>
  </div>
  <p class="small mf-close">ファイルの中身はこのパソコンの中だけで読み取り、どこにも送りません。この機能はタマリノ独自のもので、各販売サイトの運営会社とは関係ありません。</p>
</details>`;

// Other lines (another batch, another mode) start on the first page.
const table = pagedTable(
  { pager: 'pfPager', body: 'pfBody', caption: 'pfCaption', scroll: 'pfScroll', table: 'pfTable' },
  { size: MF_PAGE, unit: '件', title: '追加する記録', html: (lines) => lines.map(lineHtml).join(''), redraw: () => pfRenderLines() },
);

function setup() {
  setShowLines((lines) => table.show(lines, [lines]));
  setupPager($('pfPager'), table.turn);
  fileInput($('pfFile'), pfLoadFiles);
  dropZone($('pfDrop'), pfLoadFiles);
  $('pfPreview').addEventListener('change', (ev) => {
    const el = ev.target;
    if (el.name === 'pfMode') pfSetMode(el.value);
    else if (el.dataset.pfsrc !== undefined) pfSetSource(el.dataset.pfsrc, el.value);
  });
  $('pfRateList').addEventListener('input', (ev) => {
    const el = ev.target;
    if (el.dataset.pfrate !== undefined) pfSetRate(el.dataset.pfrate, el.value);
  });
  $('pfAdd').addEventListener('click', () => pfAdd());
  $('pfCancel').addEventListener('click', () => pfCancel());
}

export default {
  name: 'pfimport',
  order: 39,
  tab: 'ledger',
  markup: MARKUP,
  setup,
};
