import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isUtf8, utf8Reader } from '../../exchange/utf8.js';

// The platform's strict decoder is the reference: the same bytes accepted, the same text made.
test('UTF-8 is accepted and decoded exactly as a fatal TextDecoder does', () => {
  const fatal = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
  const cases = [[], [0xef, 0xbb, 0xbf], [0xf4, 0x8f, 0xbf, 0xbf], [0xf4, 0x90, 0x80, 0x80], [0xed, 0xa0, 0x80], [0xe0, 0x9f, 0xbf], [0xc0, 0xaf]];
  // Every first two bytes, alone and followed by continuation bytes; then random runs.
  for (let a = 0; a < 256; a++) for (let b = 0; b < 256; b++) cases.push([a, b], [a, b, 0x80], [a, b, 0xbf, 0x80], [0xf0, a, b, 0x80], [0xe3, a, b]);
  let seed = 5;
  const rnd = (n) => (seed = (seed * 1103515245 + 12345) >>> 0) % n;
  for (let k = 0; k < 50000; k++) cases.push(Array.from({ length: 1 + rnd(9) }, () => (rnd(3) ? 0x80 + rnd(128) : rnd(256))));
  const wrong = [];
  for (const c of cases) {
    const bytes = Uint8Array.from(c);
    let want = null;
    try {
      want = fatal.decode(bytes);
    } catch {}
    const got = isUtf8(bytes) ? utf8Reader(bytes)(0, bytes.length) : null;
    if (got !== want) wrong.push(c);
  }
  assert.deepEqual(wrong.slice(0, 5), []);
});

test('a reader decodes any ranges on character edges, long ones too', () => {
  const text = 'a,日本語,😀 x,' + 'ｶﾅ漢字'.repeat(5000);
  const bytes = new TextEncoder().encode(text);
  const read = utf8Reader(bytes);
  assert.equal(read(0, bytes.length), text);
  assert.equal(read(2, 11), '日本語');
  assert.equal(read(12, 18), '😀 x');
  assert.equal(read(5, 5), '');
});
