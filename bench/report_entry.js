// The page as shipped, plus a handle on what the report benchmark times.
import '../page/main.js';
import { render } from '../page/foundation/shell.js';

window.__reportBench = { render };
