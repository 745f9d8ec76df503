// UTF-16 code units to strings, for decoders that write units one at a time.
const PIECE = 8192;
const SHORT = 64;

// Where a decoder writes its units (`room(n)` holds n of them) and how it makes them a string.
export function codeSink() {
  let codes = new Uint16Array(256);
  // String.fromCharCode.apply takes a plain array about twice as fast as a typed one, so a short
  // run is copied into this one first.
  const plain = [];
  const room = (n) => (codes.length >= n ? codes : (codes = new Uint16Array(n)));
  const string = (n) => {
    if (n <= SHORT) {
      plain.length = n;
      for (let k = 0; k < n; k++) plain[k] = codes[k];
      return String.fromCharCode.apply(null, plain);
    }
    // A long run goes in pieces that stay well inside the engines' argument limits.
    const parts = [];
    for (let k = 0; k < n; k += PIECE) parts.push(String.fromCharCode.apply(null, codes.subarray(k, Math.min(n, k + PIECE))));
    return parts.join('');
  };
  return { room, string };
}
