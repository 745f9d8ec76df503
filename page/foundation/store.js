// Per-year settings over the store document, and the document's functions in one place: the
// defaults, the merge of a loaded document and the cleaning of what comes from outside.
import { S, saveSettings, mergeSettings, rerender } from './state.js';
import { isObj, ycDefaults } from './document.js';

export { defaultSettings, ycDefaults, newId, cleanEntry, cleanSettings, readStored } from './document.js';
export { mergeSettings };

function storedYear(y) {
  const years = S.settings && S.settings.years;
  const v = isObj(years) ? years[String(y)] : undefined;
  return isObj(v) ? v : {};
}

// Per-year settings: defaults overlaid by every stored key of that year.
export function yc(y = S.year) {
  return { ...ycDefaults(), ...storedYear(y) };
}

// Changes the selected year's settings; the stored object becomes complete with its first change.
export function setYc(patch) {
  const key = String(S.year);
  S.settings.years[key] = { ...ycDefaults(), ...storedYear(key), ...patch };
  saveSettings();
  rerender();
}

