// The page as shipped, plus handles on the import's preview.
import '../page/main.js';
import { mfLoadFiles, mfRender, MF } from '../page/exchange/mfimport.js';

window.__mfbench = { mfLoadFiles, mfRender, MF };
