// Shift_JIS bytes for the files of Japanese accounting programs, through encoding-japanese (its
// table is Windows' code page 932, which those programs read). A character the code page cannot
// hold becomes "?" (0x3F); since 0x3F is never the second byte of a double-byte character, the
// question marks in the bytes less those in the text count the characters replaced.
import Encoding from 'encoding-japanese';

const QUESTION = 0x3f;

// Most cells are figures, dates and fixed texts: their bytes are their character codes.
const ASCII = /^[\x00-\x7f]*$/;
function asciiBytes(s) {
  const out = new Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

const isLead = (b) => (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);

function count(list, value) {
  let n = 0;
  for (let i = 0; i < list.length; i++) if (list[i] === value) n++;
  return n;
}

// { bytes, replaced, cut }: the text in Shift_JIS, at most `max` bytes long when `max` is given,
// cut before a double-byte character rather than through it.
export function sjis(text, max = Infinity) {
  const s = String(text);
  let bytes = ASCII.test(s) ? asciiBytes(s) : Encoding.convert(Encoding.stringToCode(s), { to: 'SJIS', from: 'UNICODE' });
  let questions = 0;
  for (let i = 0; i < s.length; i++) if (s.charCodeAt(i) === QUESTION) questions++;
  const replaced = count(bytes, QUESTION) - questions;
  let cut = false;
  if (bytes.length > max) {
    let end = 0;
    while (end < bytes.length) {
      const step = isLead(bytes[end]) ? 2 : 1;
      if (end + step > max) break;
      end += step;
    }
    bytes = bytes.slice(0, end);
    cut = true;
  }
  return { bytes, replaced, cut };
}
