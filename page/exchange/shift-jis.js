// Shift_JIS bytes to text by the Encoding Standard's decoder. The two-byte codes are read from the
// platform's own decoder, so every character is the platform's; only the walk over the bytes is
// ours, so that a reader can decode just the ranges it keeps.
import { codeSink } from './char-codes.js';

const LF = 10;
const FFFD = 0xfffd;

const isLead = (b) => (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
const isTrail = (b) => (b >= 0x40 && b <= 0x7e) || (b >= 0x80 && b <= 0xfc);
const pointer = (lead, trail) => (lead - (lead < 0xa0 ? 0x81 : 0xc1)) * 188 + trail - (trail < 0x7f ? 0x40 : 0x41);

// The character of every lead and trail pair, in pointer order; U+FFFD where the platform makes
// none (it then gives U+FFFD and, for an ASCII trail, the trail itself).
function pairTable() {
  const bytes = [];
  for (let lead = 0x81; lead <= 0xfc; lead++) {
    if (!isLead(lead)) continue;
    for (let trail = 0x40; trail <= 0xfc; trail++) if (isTrail(trail)) bytes.push(lead, trail, LF);
  }
  const chars = new TextDecoder('shift_jis').decode(new Uint8Array(bytes)).split('\n');
  const table = new Uint16Array(bytes.length / 3);
  for (let p = 0; p < table.length; p++) table[p] = chars[p].length === 1 ? chars[p].charCodeAt(0) : FFFD;
  return table;
}

// A decoder of ranges [a, e) of the bytes. A range cut at an ASCII byte below 0x40 (a comma, a
// quote, a line end) decodes as that part of the whole does: such a byte is never a second byte.
export function shiftJisReader(bytes) {
  const table = pairTable();
  const sink = codeSink();
  return (a, e) => {
    const out = sink.room(e - a);
    let o = 0;
    for (let i = a; i < e; i++) {
      const b = bytes[i];
      if (b <= 0x80) {
        out[o++] = b;
      } else if (b >= 0xa1 && b <= 0xdf) {
        out[o++] = 0xff61 - 0xa1 + b; // half-width katakana
      } else if (!isLead(b)) {
        out[o++] = FFFD;
      } else if (i + 1 === e) {
        out[o++] = FFFD;
      } else {
        const t = bytes[i + 1];
        const c = isTrail(t) ? table[pointer(b, t)] : FFFD;
        out[o++] = c;
        // A pair that makes no character gives back an ASCII second byte to be read on its own.
        if (c !== FFFD || t >= 0x80) i++;
      }
    }
    return sink.string(o);
  };
}

export const decodeShiftJis = (bytes) => shiftJisReader(bytes)(0, bytes.length);
