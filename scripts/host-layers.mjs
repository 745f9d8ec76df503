// The host core's folders are layers: a file includes only from its own folder and the folders
// below it, by the full name ("core/<folder>/<file>"), and no header includes itself through
// others. Exits 1 and names every include that breaks this.
import { readdirSync, readFileSync, statSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

// Lowest first; the README's layout section gives the same order.
const LAYERS = ['base', 'files', 'store', 'context', 'evidence', 'backup', 'bridge', 'startup'];

const host = join(dirname(fileURLToPath(import.meta.url)), '..', 'host');
const core = join(host, 'core');
const problems = [];
const includes = new Map(); // "core/<folder>/<file>" -> the core files it includes

for (const entry of readdirSync(core)) {
  if (!statSync(join(core, entry)).isDirectory()) {
    problems.push(`core/${entry}: a file outside the layer folders`);
  } else if (!LAYERS.includes(entry)) {
    problems.push(`core/${entry}/: a folder that is not in the layer order`);
  }
}

for (const folder of LAYERS.filter((f) => existsSync(join(core, f)))) {
  for (const file of readdirSync(join(core, folder))) {
    const name = `core/${folder}/${file}`;
    const targets = [];
    includes.set(name, targets);
    const text = readFileSync(join(core, folder, file), 'utf8');
    for (const [, target] of text.matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)) {
      const [top, layer, rest] = target.split('/');
      if (top !== 'core' || rest === undefined || target.split('/').length !== 3) {
        problems.push(`${name} includes "${target}": the core includes only core/<folder>/<file>`);
      } else if (!existsSync(join(host, target))) {
        problems.push(`${name} includes "${target}", which does not exist`);
      } else if (!LAYERS.includes(layer) || LAYERS.indexOf(layer) > LAYERS.indexOf(folder)) {
        problems.push(`${name} includes "${target}" from a higher layer`);
      } else {
        targets.push(target);
      }
    }
  }
}

// Include cycles (headers that reach themselves).
const state = new Map(); // name -> 'open' | 'done'
const visit = (name, path) => {
  if (state.get(name) === 'done') return;
  if (state.get(name) === 'open') {
    problems.push(`include cycle: ${[...path.slice(path.indexOf(name)), name].join(' -> ')}`);
    return;
  }
  state.set(name, 'open');
  for (const target of includes.get(name) ?? []) visit(target, [...path, name]);
  state.set(name, 'done');
};
for (const name of includes.keys()) visit(name, []);

if (problems.length) {
  console.error(problems.join('\n'));
  process.exit(1);
}
const count = [...includes.values()].reduce((sum, targets) => sum + targets.length, 0);
console.log(
  `host core: ${includes.size} files, ${count} includes, all downwards or within a folder ` +
    `(${LAYERS.join(' ← ')}), no cycle`,
);
