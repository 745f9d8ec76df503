// The page as shipped, plus a handle on what the report benchmark times.
import '../page/main.js';
import { render } from '../page/shell/shell.js';

window.__reportBench = { render };
