// Files leave the page through the host: it asks the user where to save and answers through the
// export callback. The media type stays in the signature for callers; the host does not need it.
import { post } from '../foundation/state.js';
import { $ } from '../foundation/format.js';

// The message line beside the control that started the pending export, if it has one.
let statusId = null;

// status: id of a message line beside the control, which shows the outcome as well.
export function saveFile(name, text, _type, status = null) {
  statusId = status;
  post({ op: 'export', name, text });
}

// Base64 of bytes, in slices: String.fromCharCode takes a bounded number of arguments.
export function toBase64(bytes) {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

// Bytes in an encoding of their own (Shift_JIS): the host writes them as they are, without the
// byte-order mark it puts in front of a CSV text.
export function saveBytes(name, bytes, _type, status = null) {
  statusId = status;
  post({ op: 'export', name, base64: toBase64(bytes) });
}

export function exportMessage(ok) {
  return ok ? '書き出しました。' : '書き出せませんでした。保存先を変えてもう一度お試しください。';
}

// The export callback: the outcome shows in the line of the control that asked, and nowhere
// else, so a CSV does not read as a backup made. A cancelled dialog never calls it.
export function exported(ok) {
  const el = statusId && $(statusId);
  if (el) el.textContent = exportMessage(ok);
}
