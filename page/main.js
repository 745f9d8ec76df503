// Entry of the page bundle: wires the screens into the shell and runs the start-up sequence.
import { NATIVE, dataFolderName, post, lsLoad, setShell, prepareSaves, __nativeSaved, __nativeSaveWhole } from './foundation/state.js';
import { exported } from './exchange/save-file.js';
import { installScreens, installDispatch, restoreTab, render, gotoTab, screenHook, showRefusal } from './shell/shell.js';
import { $ } from './foundation/format.js';
import * as screens from './screens/index.js';

const TOAST_DELAY = 800;

const backupLead = () =>
  `記録はこのパソコンの${dataFolderName()}フォルダにファイルとして保存され、外部には送られません。ブラウザのデータを消しても影響しません。別の場所（USBメモリやOneDriveなど）にも控えを置きたいときは書き出してください。`;

function start() {
  if (!NATIVE) {
    showRefusal();
    return;
  }
  setShell({ render, gotoTab, screenHook });
  window.__nativeSaved = __nativeSaved;
  window.__nativeSaveWhole = __nativeSaveWhole;
  window.__nativeExported = exported;
  installScreens(Object.values(screens));
  installDispatch();
  const lead = $('backupLead');
  if (lead) lead.textContent = backupLead();
  const reveal = $('revealBtn');
  if (reveal) {
    reveal.hidden = false;
    reveal.addEventListener('click', () => post({ op: 'reveal' }));
  }
  lsLoad();
  restoreTab();
  screenHook('start');
  render();
  setTimeout(() => {
    screenHook('afterStart');
    prepareSaves();
  }, TOAST_DELAY);
}

start();
