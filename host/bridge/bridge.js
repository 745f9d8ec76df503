
(function () {
  "use strict";
  // Every failure on the page side is silent: the storage client relies on the save callback.
  function send(message) {
    try {
      window.tmrPost(JSON.stringify(message));
    } catch (e) {
      /* dropped */
    }
  }
  function isWebAddress(text) {
    return /^https?:/i.test(text);
  }
  window.webkit = { messageHandlers: { store: { postMessage: send } } };
  window.__TMR_PLATFORM = 'linux';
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
  window.open = function (url) {
    try {
      if (url && isWebAddress(String(url))) send({ op: "open", url: String(url) });
    } catch (e) {
      /* an argument without a text form opens nothing */
    }
    return null;
  };
})();
