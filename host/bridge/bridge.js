
(function () {
  "use strict";
  // Every failure on the page side is silent: the storage client relies on the save callback.
  // A message already in JSON text form (the store's save, which the page builds from cached
  // pieces) goes as it is: stringifying it again would escape the whole document once more.
  function send(message) {
    try {
      window.tmrPost(typeof message === "string" ? message : JSON.stringify(message));
    } catch (e) {
      /* dropped */
    }
  }
  function isWebAddress(text) {
    return /^https?:/i.test(text);
  }
  window.webkit = { messageHandlers: { store: { postMessage: send } } };
  // The browser runs where the host does: on Windows the page is in Edge, on Linux in WebKitGTK.
  window.__TMR_PLATFORM = /^Win/.test(navigator.platform) ? "windows" : "linux";
  // Capturing phase, so it runs before any listener of the page; the event itself goes on.
  document.addEventListener(
    "click",
    function (event) {
      var target = event.target;
      if (!target || typeof target.closest !== "function") return;
      var link = target.closest("a[href]");
      if (!link) return;
      if (!isWebAddress(link.getAttribute("href") || "")) return;
      event.preventDefault();
      send({ op: "open", url: link.href });
    },
    true
  );
  // Host-to-page callbacks arrive as data, never as script text: a name from this list and its
  // arguments. The embedding hands each message over as a "tmr-message" event.
  var CALLBACKS = [
    "__nativeSaved",
    "__nativeSaveWhole",
    "__nativeExported",
    "__nativeAttached",
    "__nativeVerified",
    "__nativeFullProgress",
    "__nativeFullBackedUp",
    "__nativeFullChecked",
    "__nativeFullRestored",
    "__nativeEvidenceMissing",
  ];
  window.addEventListener("tmr-message", function (event) {
    var message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (!message || CALLBACKS.indexOf(message.callback) < 0 || !Array.isArray(message.args)) return;
    var callback = window[message.callback];
    if (typeof callback === "function") callback.apply(window, message.args);
  });
  window.open = function (url) {
    try {
      if (url && isWebAddress(String(url))) send({ op: "open", url: String(url) });
    } catch (e) {
      /* an argument without a text form opens nothing */
    }
    return null;
  };
})();
