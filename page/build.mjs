// Placeholder until the page bundle lands: copies a static page into place.
import { mkdirSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
mkdirSync(join(root, 'build/page'), { recursive: true });
copyFileSync(join(root, 'page/placeholder.html'), join(root, 'build/page/index.html'));
