// The page as shipped, plus handles on the import's reading and preview, and PapaParse as the
// baseline parser (a dependency of this benchmark only).
import '../page/main.js';
import Papa from 'papaparse';
import { mfDecode, mfReadBytes } from '../page/exchange/mfread.js';
import { mfLoadFiles, mfRender, MF } from '../page/exchange/mfimport.js';

window.__mfbench = { mfDecode, mfReadBytes, mfLoadFiles, mfRender, MF, Papa };
