// Checks the page's imports from esbuild's metafile: no cycle, and no import up a layer. Every
// .js/.mjs file under page/ (tests and helpers included) is an entry, so no module escapes the graph.
// `node scripts/import-cycles.mjs` prints each fault and exits 1 when there is one.
import { build } from 'esbuild';
import { readdirSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

// The page's layers, lowest first: a module imports from its own folder and the folders before it.
// Anything else under page/ (main.js, tests, test helpers) sits above them all.
export const LAYERS = ['foundation', 'model', 'tax', 'exchange', 'screens', 'shell'];

function sources(dir) {
  const out = [];
  for (const d of readdirSync(dir, { withFileTypes: true })) {
    if (d.name === 'node_modules') continue;
    const p = join(dir, d.name);
    if (d.isDirectory()) out.push(...sources(p));
    else if (/\.m?js$/.test(d.name)) out.push(relative(root, p));
  }
  return out;
}

export async function importGraph(dir = join(root, 'page')) {
  const result = await build({
    absWorkingDir: root,
    entryPoints: sources(dir),
    bundle: true,
    write: false,
    metafile: true,
    outdir: 'out',
    format: 'esm',
    platform: 'node',
    packages: 'external',
    logLevel: 'silent',
  });
  const graph = new Map();
  for (const [file, input] of Object.entries(result.metafile.inputs)) {
    graph.set(file, input.imports.filter((i) => !i.external && i.kind !== 'require-call').map((i) => i.path));
  }
  return graph;
}

// Strongly connected components of more than one module, or a module importing itself (Tarjan).
export function cycles(graph) {
  let index = 0;
  const idx = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  const visit = (v) => {
    idx.set(v, index);
    low.set(v, index++);
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) || []) {
      if (!idx.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), idx.get(w)));
    }
    if (low.get(v) !== idx.get(v)) return;
    const part = [];
    let w;
    do {
      w = stack.pop();
      onStack.delete(w);
      part.push(w);
    } while (w !== v);
    if (part.length > 1 || (graph.get(v) || []).includes(v)) found.push(part.sort());
  };
  for (const v of graph.keys()) if (!idx.has(v)) visit(v);
  return found;
}

const layerOf = (file) => {
  const i = LAYERS.indexOf(file.split('/')[1]);
  return i < 0 ? LAYERS.length : i;
};

// Every import from a layer into a higher one, as [from, to].
export function upward(graph) {
  const found = [];
  for (const [from, tos] of graph) for (const to of tos) if (layerOf(to) > layerOf(from)) found.push([from, to]);
  return found;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const graph = await importGraph();
  const found = cycles(graph);
  for (const c of found) console.error('import cycle among: ' + c.join(', '));
  const up = upward(graph);
  for (const [from, to] of up) console.error(`import up a layer: ${from} imports ${to}`);
  if (found.length || up.length) process.exit(1);
  console.log('page: no import cycle, none up a layer');
}
