// The screens of the page. A screen plugs in with ONE line here:
//
//   export { default as ledger } from './ledger.js';
//
// and its own module, whose default export is a descriptor (every member optional except name):
//
//   export default {
//     name: 'ledger',
//     order: 30,              // render order, below
//     tab: 'ledger',          // tab key whose panel (#tab-ledger) receives `markup`
//     markup: `<div ...>`,    // static markup, appended to that panel once at start-up, in order
//     setup() {},             // once at start-up, before the store is loaded: own listeners
//     start() {},             // once after the store is loaded and the tab restored, before the
//                             //   first render (the entry form resets here)
//     render(v) {},           // draws the screen; v = { t, j, c, list, year, demo }: totals
//                             //   record, judgement record, per-year settings, visible entries.
//                             //   Only while its tab is on show: at every render, and when the
//                             //   tab is shown after renders it missed (a screen without a tab:
//                             //   at every render)
//     outside(v) {},          // every render, whatever tab is on show: what the screen keeps
//                             //   outside its panel (a tab badge, the tab button, a notice)
//     leave() {},             // when another tab is shown in place of its own
//     afterStart() {},        // once, 800 ms after the first render (the deadline toast)
//     click: { edit(el, ev) {} },   // document clicks on [data-edit], routed by the shell
//     change: { todo(el, ev) {} },  // document changes on [data-todo]
//   };
//
// Render order (`order`): mode line and verdicts 10, to-dos 20, entry form 25, ledger 30, plan 40,
// report 50, its accounting-program export 55, its forms view 56, filing guide 60, situation 70,
// backup 80, deadline toast 90.
// The shell already handles tab buttons and [data-goto] links (go to the tab, scroll to the top).
// The start-up fills #backupLead and shows #revealBtn (a click posts {op:'reveal'}) when a screen's
// markup has them; the export callback writes to the message line its saveFile named. #storeNotice stays on show while it
// carries data-fixed; the backup screen hides it otherwise on every render.
// Click routes are tried in this order, first match wins: data-mode (skipped when disabled),
// data-delcustom, data-q, data-bizview, data-dup, data-edit, data-del; change routes: data-todo,
// data-eval, data-srctype. Other attributes follow in registration order.
// Styles: page/screens/<name>.css is inlined by the build after the theme and the shell's sheets.
// No module may touch the DOM while it is imported: unit tests import them under node. Modules
// import downwards only (the layer order is in scripts/import-cycles.mjs); a screen reaches the
// shell through the functions foundation/state.js is handed (rerender, gotoTab, screenHook).
export { default as judge } from './judge.js';
export { default as todos } from './todos.js';
export { default as toast } from './toast.js';
export { default as report } from './report.js';
export { default as accountingExport } from './accounting-export.js';
export { default as forms } from './forms.js';
export { default as file } from './file.js';
export { default as entryForm } from './entry-form.js';
export { default as ledger } from './ledger.js';
export { default as mfimport } from './mfimport.js';
export { default as pfimport } from './pfimport.js';
export { default as setup } from './setup.js';
export { default as backup } from './backup.js';
export { default as plan } from './plan.js';
export { default as evidence } from './evidence.js';
export { default as fullBackup } from './full-backup.js';
