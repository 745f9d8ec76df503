// Accessibility audit with axe-core (the engine of the browsers' own accessibility tools): its
// source is injected into the open page as a script and run over the whole document.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Serious and critical findings fail; of the moderate ones, those the page has cleared.
const FAILING_IMPACT = new Set(['serious', 'critical']);
const KEPT_RULES = new Set(['region', 'landmark-one-main']);

// The failing findings of the page as it is now, one line per rule and element.
export async function audit(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE_SOURCE });
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html, why: n.failureSummary })),
    }));
  });
  const lines = [];
  for (const v of violations) {
    if (!FAILING_IMPACT.has(v.impact) && !KEPT_RULES.has(v.id)) continue;
    for (const n of v.nodes) {
      lines.push(`${v.id} (${v.impact}): ${v.help}\n    at ${n.target}  ${n.html.slice(0, 160)}\n    ${(n.why || '').replace(/\n\s*/g, ' ')}`);
    }
  }
  return lines;
}
