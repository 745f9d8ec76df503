// Backup files: what an export writes, and what a chosen file must be before it may replace the
// user's records. Reading a file never throws: a file that cannot be taken gives null.
import { cleanEntry, cleanSettings, isObj, keepsEntry } from '../foundation/document.js';

export const BACKUP_REFUSED = 'このファイルはタマリノのバックアップではないようです。';

// Larger than any real backup (30,000 entries are about 10 MB); reading more would only stall the page.
export const MAX_BACKUP_BYTES = 100 * 1024 * 1024;

export const backupName = (today) => `tamarino_backup_${today}.json`;

// The store document with `exportedAt` in place of `savedAt`, keys in the document's order.
export function backupText(entries, settings, now = new Date()) {
  return JSON.stringify({ app: 'tamarino', version: 2, exportedAt: now.toISOString(), entries, settings }, null, 1);
}

// A chosen file's text as strict UTF-8 (a leading byte-order mark dropped), or null when it is too
// large, cannot be read or is not UTF-8.
export async function readBackupFile(file) {
  if (file.size > MAX_BACKUP_BYTES) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(await file.arrayBuffer());
  } catch {
    return null;
  }
}

const dateText = (v) => (typeof v === 'string' || typeof v === 'number' ? String(v).slice(0, 10) : null);

// What a backup's text offers to restore: { items, count, bad, settings, date }, or null when the
// file is refused. `items` are the file's entries as they are and `count` of them will be kept:
// they are cleaned only once the user confirms (backupEntries), so the box comes up sooner.
// Settings are taken without examining their values, so a value nested deeper than the page can
// write again is found here, before anything changes, not at the next save.
export function readBackup(text) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObj(doc) || doc.app !== 'tamarino' || !Array.isArray(doc.entries)) return null;
  const items = doc.entries;
  let count = 0;
  for (const v of items) if (keepsEntry(v)) count++;
  if (items.length && !count) return null;
  const settings = cleanSettings(doc.settings);
  try {
    JSON.stringify(settings);
  } catch {
    return null;
  }
  const date = dateText(doc.exportedAt) ?? dateText(doc.savedAt);
  return { items, count, bad: items.length - count, settings, date };
}

// The entries a read backup restores, cleaned, in the file's order.
export function backupEntries(p) {
  const entries = [];
  for (const v of p.items) {
    const e = cleanEntry(v);
    if (e) entries.push(e);
  }
  return entries;
}
