// The restore of a backup as the user waits for it, timed inside the page: the file's change event
// up to the confirmation box on show, against JSON.parse of the same text in the same run, with
// each step of the reading alone beside it. With the bench page's render() and lsSave() at hand
// (window.__bench) the box is confirmed and timed against one render() plus one lsSave(); else it
// is cancelled. Self-contained, because the WebKitGTK bench runs it as a page script as it is.
export async function timeRestore([text, runs, piece, step]) {
  const $ = (id) => document.getElementById(id);
  const reflow = () => document.body.offsetHeight;
  const input = $('importFile');
  const box = $('importConfirm');
  const file = new File([text], 'tamarino_backup.json', { type: 'application/json' });
  const time = async (fn) => {
    const t0 = performance.now();
    await fn();
    return performance.now() - t0;
  };
  const shown = () =>
    new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (box.hidden) return;
        watch.disconnect();
        resolve();
      });
      watch.observe(box, { attributes: true, childList: true });
    });
  const bench = window.__bench;
  const rows = [];
  JSON.parse(text); // warm-up
  for (let i = 0; i < runs; i++) {
    const r = {};
    r.parse = await time(() => JSON.parse(text));
    // The reading alone, at once and then as the page does it (strict UTF-8 in steps, the next
    // piece on its way while the last is decoded), and the decoding of the whole bytes alone.
    let whole;
    r.readAtOnce = await time(async () => {
      whole = await file.arrayBuffer();
    });
    r.decodeAtOnce = await time(() => new TextDecoder('utf-8', { fatal: true }).decode(whole));
    r.readPieces = await time(async () => {
      const decoder = new TextDecoder('utf-8', { fatal: true });
      const read = (at) => file.slice(at, at + piece).arrayBuffer();
      const parts = [];
      let next = read(0);
      for (let at = 0; at < file.size; at += piece) {
        const bytes = new Uint8Array(await next);
        if (at + piece < file.size) next = read(at + piece);
        for (let i = 0; i < bytes.length; i += step) parts.push(decoder.decode(bytes.subarray(i, i + step), { stream: true }));
      }
      parts.push(decoder.decode());
      return parts.join('');
    });

    const dt = new DataTransfer();
    dt.items.add(file);
    input.files = dt.files;
    const ready = shown();
    r.choose = await time(async () => {
      input.dispatchEvent(new Event('change', { bubbles: true }));
      await ready;
      reflow();
    });
    r.box = box.textContent.replace(/\s+/g, ' ').trim();
    if (!bench) {
      $('noImport').click();
    } else {
      const binding = window.tmrPost;
      window.tmrPost = () => {}; // the test host's transport is not the app's
      r.confirm = await time(() => {
        $('doImport').click();
        reflow();
      });
      r.renderSave = await time(() => {
        bench.render();
        reflow();
        bench.lsSave();
      });
      window.tmrPost = binding;
      r.restored = $('backupStatus').textContent;
    }
    rows.push(r);
  }
  return rows;
}

// Medians in milliseconds and as multiples of the parse (the ratio taken in each run).
export function restoreTable(rows) {
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const line = (name, ms, x, of) => `${name.padEnd(38)} ${ms.toFixed(1).padStart(9)} ms ${x.toFixed(2).padStart(7)}× ${of}`;
  const step = (name, key) => line(name, median(rows.map((r) => r[key])), median(rows.map((r) => r[key] / r.parse)), 'parse');
  const lines = [
    step('JSON.parse of the text (baseline)', 'parse'),
    step('  read the file at once', 'readAtOnce'),
    step('  strict UTF-8 decoding of those bytes', 'decodeAtOnce'),
    step('  read and decoded in pieces (page)', 'readPieces'),
    step('choose: change event → box shown', 'choose') + '  (goal: at most 3)',
  ];
  if ('confirm' in rows[0]) {
    lines.push(line('render() + lsSave() (baseline)', median(rows.map((r) => r.renderSave)), 1, ''));
    lines.push(
      line('confirm: click → restored', median(rows.map((r) => r.confirm)), median(rows.map((r) => r.confirm / r.renderSave)), 'render+lsSave') +
        '  (goal: at most 2)',
    );
  }
  return lines.join('\n');
}
