// The page as shipped, plus a handle on render() and the totals it computes, for the model benchmark.
import '../page/main.js';
import { render } from '../page/shell/shell.js';
import { S } from '../page/foundation/state.js';
import { viewEntries } from '../page/shell/demo.js';
import { carryAssets, deductibleIn } from '../page/model/depreciation.js';
import { totals } from '../page/model/totals.js';

window.__modelBench = { render, totals, carryAssets, deductibleIn, viewEntries, S };
