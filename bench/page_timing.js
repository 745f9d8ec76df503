// In-page timing shared by the page benchmarks' entries.

const reflow = () => document.body.offsetHeight;

// Mean of `repeat` calls, each followed by the layout it causes.
export function timeCalls(fn, repeat) {
  const t0 = performance.now();
  for (let k = 0; k < repeat; k++) {
    fn();
    reflow();
  }
  return (performance.now() - t0) / repeat;
}

// `fn` against assigning the markup the seven panels hold after it: what the render goal measures.
export function againstAssign(fn, repeat) {
  const ms = timeCalls(fn, repeat);
  const panels = [...document.querySelectorAll('.tab-panel')];
  const html = panels.map((p) => p.innerHTML);
  const assignMs = timeCalls(() => panels.forEach((p, k) => (p.innerHTML = html[k])), repeat);
  return { ms, assignMs, markup: html.reduce((s, x) => s + x.length, 0) };
}
