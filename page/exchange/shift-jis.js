// Shift_JIS bytes to text by the Encoding Standard's decoder. The two-byte codes are read from the
// platform's own decoder, so every character is the platform's; only the walk over the bytes is
// ours, as the platform's decoder took about twice as long on a large export in Chromium.

const LF = 10;
const FFFD = 0xfffd;
const CHUNK = 8192; // characters per String.fromCharCode call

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

export function decodeShiftJis(bytes) {
  const table = pairTable();
  const n = bytes.length;
  const out = new Uint16Array(n);
  let o = 0;
  for (let i = 0; i < n; i++) {
    const b = bytes[i];
    if (b <= 0x80) {
      out[o++] = b;
    } else if (b >= 0xa1 && b <= 0xdf) {
      out[o++] = 0xff61 - 0xa1 + b; // half-width katakana
    } else if (!isLead(b)) {
      out[o++] = FFFD;
    } else if (i + 1 === n) {
      out[o++] = FFFD;
    } else {
      const t = bytes[i + 1];
      const c = isTrail(t) ? table[pointer(b, t)] : FFFD;
      out[o++] = c;
      // A pair that makes no character gives back an ASCII second byte to be read on its own.
      if (c !== FFFD || t >= 0x80) i++;
    }
  }
  const parts = [];
  for (let k = 0; k < o; k += CHUNK) parts.push(String.fromCharCode.apply(null, out.subarray(k, Math.min(o, k + CHUNK))));
  return parts.join('');
}
