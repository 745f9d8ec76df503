// UTF-8 by the Encoding Standard's rules, checked over the whole bytes at once and then decoded a
// range at a time, so a reader can decode just the fields it keeps.
import { codeSink } from './char-codes.js';

// Whether the bytes are UTF-8 throughout: no overlong form, surrogate, code point past U+10FFFF
// or cut sequence; exactly when a fatal TextDecoder would not throw.
export function isUtf8(b) {
  const n = b.length;
  let i = 0;
  while (i < n) {
    const c = b[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    // Most of a Japanese text: three bytes with no special second byte.
    if (c >= 0xe1 && c <= 0xef && c !== 0xed) {
      const c1 = b[i + 1];
      const c2 = b[i + 2];
      if (i + 2 >= n || c1 < 0x80 || c1 > 0xbf || c2 < 0x80 || c2 > 0xbf) return false;
      i += 3;
      continue;
    }
    let need;
    let lo = 0x80;
    let hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      need = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      need = 2;
      if (c === 0xe0) lo = 0xa0;
      else if (c === 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      need = 3;
      if (c === 0xf0) lo = 0x90;
      else if (c === 0xf4) hi = 0x8f;
    } else {
      return false;
    }
    if (i + need >= n) return false;
    const c1 = b[i + 1];
    if (c1 < lo || c1 > hi) return false;
    for (let k = 2; k <= need; k++) {
      const ck = b[i + k];
      if (ck < 0x80 || ck > 0xbf) return false;
    }
    i += need + 1;
  }
  return true;
}

// A decoder of ranges [a, e) of bytes that isUtf8 accepted, each range starting and ending on a
// character's edge (a reader cuts only at ASCII bytes, which are never inside a character).
export function utf8Reader(bytes) {
  const sink = codeSink();
  return (a, e) => {
    const codes = sink.room(e - a);
    let o = 0;
    let i = a;
    while (i < e) {
      const c = bytes[i];
      if (c < 0x80) {
        codes[o++] = c;
        i++;
      } else if (c < 0xe0) {
        codes[o++] = ((c & 0x1f) << 6) | (bytes[i + 1] & 0x3f);
        i += 2;
      } else if (c < 0xf0) {
        codes[o++] = ((c & 0x0f) << 12) | ((bytes[i + 1] & 0x3f) << 6) | (bytes[i + 2] & 0x3f);
        i += 3;
      } else {
        const cp = (((c & 0x07) << 18) | ((bytes[i + 1] & 0x3f) << 12) | ((bytes[i + 2] & 0x3f) << 6) | (bytes[i + 3] & 0x3f)) - 0x10000;
        codes[o++] = 0xd800 + (cp >> 10);
        codes[o++] = 0xdc00 + (cp & 0x3ff);
        i += 4;
      }
    }
    return sink.string(o);
  };
}
