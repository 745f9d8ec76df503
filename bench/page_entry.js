// The page as shipped, plus a handle on the two operations the page benchmark times.
import '../page/main.js';
import { render } from '../page/shell/shell.js';
import { lsSave, storeDocument } from '../page/foundation/state.js';
import { timeCalls, againstAssign } from './page_timing.js';

window.__bench = { render, lsSave, storeDocument, timeCalls, againstAssign };
