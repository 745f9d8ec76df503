// Choosing a file as the user waits for it, timed inside the page from the file input's change
// event to the frame after what it opens (the import's preview, the backup's confirmation box):
// a large file against a small one in the same run, so the ratio is what the file's size costs.
// With the bench page's render() and lsSave() at hand (window.__bench) a confirmed restore is timed
// too, against one render() plus one lsSave(). Self-contained, because the WebKitGTK bench runs it
// as a page script as it is.
// The "small" file may go through another kind of choice (`smallKind`): a sales report against a
// household export of the same rows.
export async function timeChoose([kind, big, small, runs, smallKind = kind]) {
  const $ = (id) => document.getElementById(id);
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const reflow = () => document.body.offsetHeight;
  const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const picks = {
    import: { input: 'mfFile', name: 'export.csv', type: 'text/csv', data: bytes, done: () => !$('mfPreview').hidden && /行を読み込みました/.test($('mfMsg').textContent), close: () => $('mfCancel').click() },
    report: { input: 'pfFile', name: 'report.csv', type: 'text/csv', data: bytes, done: () => !$('pfPreview').hidden && /行を読み込みました/.test($('pfMsg').textContent), close: () => $('pfCancel').click() },
    backup: { input: 'importFile', name: 'tamarino_backup.json', type: 'application/json', data: (t) => t, done: () => !$('importConfirm').hidden, close: () => $('noImport').click() },
  };
  const pickOf = [picks[kind], picks[smallKind]];
  const files = [big, small].map((d, i) => new File([pickOf[i].data(d)], pickOf[i].name, { type: pickOf[i].type }));
  let pick = pickOf[0];
  const choose = async (file) => {
    pick = pickOf[files.indexOf(file)];
    const input = $(pick.input);
    const dt = new DataTransfer();
    dt.items.add(file);
    input.files = dt.files;
    const shown = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (!pick.done()) return;
        watch.disconnect();
        resolve();
      });
      watch.observe(document.body, { attributes: true, childList: true, subtree: true, characterData: true });
    });
    const t0 = performance.now();
    input.dispatchEvent(new Event('change', { bubbles: true }));
    await shown;
    reflow();
    await frame();
    return performance.now() - t0;
  };
  const rows = [];
  for (let i = 0; i <= runs; i++) {
    const r = {};
    // The two take turns to go first; the first round only warms up.
    for (const which of i % 2 ? ['small', 'big'] : ['big', 'small']) {
      r[which] = await choose(files[which === 'big' ? 0 : 1]);
      pick.close();
      await frame();
    }
    if (i > 0) rows.push(r);
  }
  const bench = window.__bench;
  if (kind !== 'backup' || !bench) return rows;
  // Then the large backup confirmed, once per run.
  const binding = window.tmrPost;
  // The test host's transport is not the app's: the stand-in reads the text once, as any
  // transport copies it whole.
  window.tmrPost = (text) => text.charCodeAt(0);
  for (const r of rows) {
    await choose(files[0]);
    let t0 = performance.now();
    $('doImport').click();
    reflow();
    r.confirm = performance.now() - t0;
    t0 = performance.now();
    bench.render();
    reflow();
    bench.lsSave();
    r.renderSave = performance.now() - t0;
    r.restored = $('backupStatus').textContent;
    await frame();
  }
  window.tmrPost = binding;
  return rows;
}

// Medians in milliseconds, and the ratios taken in each run.
export function chooseTable(name, rows) {
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ms = (key) => median(rows.map((r) => r[key])).toFixed(1).padStart(8) + ' ms';
  const lines = [
    `${name}: change event → shown, large file ${ms('big')}, small file ${ms('small')}, ` +
      `large/small ${median(rows.map((r) => r.big / r.small)).toFixed(2)}`,
  ];
  if ('confirm' in rows[0]) {
    lines.push(
      `restore confirmed: click → restored ${ms('confirm')}, render() + lsSave() ${ms('renderSave')}, ` +
        `ratio ${median(rows.map((r) => r.confirm / r.renderSave)).toFixed(2)}`,
    );
  }
  return lines.join('\n');
}
