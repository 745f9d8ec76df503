// Files leave the page through the host: it asks the user where to save and answers through the
// export callback. The media type stays in the signature for callers; the host does not need it.
import { post, exportMessage, __nativeExported } from '../foundation/state.js';
import { $ } from '../foundation/format.js';

// The message line beside the control that started the pending export, if it has one.
let statusId = null;

// status: id of a message line beside the control, which shows the outcome as well.
export function saveFile(name, text, _type, status = null) {
  statusId = status;
  post({ op: 'export', name, text });
}

// The export callback: the backup panel's message line as always, and the line of the control
// that asked, so the outcome shows where the user is looking. A cancelled dialog never calls it.
export function exported(ok) {
  __nativeExported(ok);
  const el = statusId && $(statusId);
  if (el) el.textContent = exportMessage(ok);
}
