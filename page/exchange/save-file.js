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

export function exportMessage(ok) {
  return ok ? '書き出しました。' : '書き出せませんでした。保存先を変えてもう一度お試しください。';
}

// The export callback: the outcome shows in the line of the control that asked, and nowhere
// else, so a CSV does not read as a backup made. A cancelled dialog never calls it.
export function exported(ok) {
  const el = statusId && $(statusId);
  if (el) el.textContent = exportMessage(ok);
}
