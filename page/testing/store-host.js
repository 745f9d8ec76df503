// The host's side of the save messages, for tests and benchmarks that stand in for the host: it
// keeps the parts of the last save and puts the next document text together from them.
export function storeHost() {
  let held = null; // { id, parts }
  // The document text of a "save" or "hold" message; null when it names parts not held (the host
  // then asks for the whole document), undefined when it is no save at all.
  function documentOf(msg) {
    if (typeof msg.data === 'string') {
      held = null;
      return msg.data;
    }
    if (!Array.isArray(msg.parts)) return undefined;
    const known = held !== null && msg.base === held.id;
    const parts = [];
    for (const p of msg.parts) {
      if (typeof p === 'string') parts.push(p);
      else if (known && Number.isInteger(p) && p >= 0 && p < held.parts.length) parts.push(held.parts[p]);
      else {
        held = null;
        return null;
      }
    }
    held = { id: msg.id, parts };
    return parts.join('');
  }
  // Whether the host holds parts; forget() drops them, as if a message had been lost.
  documentOf.holding = () => held !== null;
  documentOf.forget = () => {
    held = null;
  };
  return documentOf;
}
