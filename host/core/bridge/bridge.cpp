#include "core/bridge/bridge.hpp"

#include <functional>

#include "core/backup/full_backup_actions.hpp"
#include "core/base/json.hpp"
#include "core/bridge/export_file.hpp"
#include "core/context/callback.hpp"
#include "core/evidence/evidence.hpp"
#include "core/files/file_io.hpp"
#include "core/store/record_store.hpp"

namespace tmr {

std::vector<std::string> bridgeScripts(std::string document, std::string_view body) {
  // In place when readFile's spare room holds the few added bytes.
  document.insert(0, "window.__STORE__ = ");
  document += ";\n";
  std::vector<std::string> scripts;
  scripts.push_back(std::move(document));
  scripts.emplace_back(body);
  return scripts;
}

std::string savedCallback(const Outcome& outcome) {
  if (!outcome) return callbackMessage(Callback::saved, "true");
  return callbackMessage(Callback::saved, "false," + jsonStringLiteral(outcome->text));
}

std::string refusedCallback(std::string_view id) {
  return callbackMessage(Callback::saved,
                         "false," + jsonStringLiteral(kRefusedSave) + "," + jsonStringLiteral(id));
}

namespace {

void writeSave(const HostContext& host, std::string document, std::string id) {
  View& view = host.view;
  // Checked before anything is written: a document cut short or of another shape would replace
  // records.json and the day's copy, and the next start would set both aside as unreadable.
  if (!isStoreDocument(document)) {
    view.post([&view, message = refusedCallback(id)] { view.send(message); });
    return;
  }
  if (Outcome error = writeRecords(host.dataFolder, document)) {
    view.post([&view, message = savedCallback(error)] { view.send(message); });
    return;
  }
  // A reload must start from what is on disk now, not from the text read at start; handed over
  // before the day's copy, so a reload while that copy is written does not get an older document
  // that its next save would write over the new one.
  view.post([&view, scripts = bridgeScripts(document, host.bridgeBody)]() mutable {
    view.setDocumentScripts(std::move(scripts));
  });
  Outcome backup = writeDailyBackup(host.dataFolder, document, host.clock());
  view.post([&view, message = savedCallback(backup)] { view.send(message); });
}

// The work on the save queue, after the saves before it; at once without a queue (in tests).
void onSaveQueue(const HostContext& host, std::function<void()> work) {
  if (host.saves) {
    host.saves->add(std::move(work));
  } else {
    work();
  }
}

}  // namespace

void save(const HostContext& host, std::string document) {
  const HostContext* context = &host;
  onSaveQueue(host, [context, document = std::move(document)]() mutable {
    writeSave(*context, std::move(document), "");
  });
}

void saveParts(const HostContext& host, const JsonObject& message, bool write) {
  std::optional<std::string_view> id = message.text("id");
  if (!id) return;
  std::optional<std::span<const JsonListItem>> items = message.list("parts");
  HeldSave none;
  HeldSave& held = host.heldSave ? *host.heldSave : none;
  // A list the reader refuses is answered like parts that are not held, or the page would wait.
  const bool kept = items && holdSave(held, *id, message.text("base"), *items);
  if (!items) held = {};
  if (!write) return;  // a later save that names these parts finds them missing and asks again
  if (kept) {
    // Joined where it is written, off the window thread.
    const HostContext* context = &host;
    onSaveQueue(host, [context, parts = held.parts, id = std::string(*id)] {
      writeSave(*context, joinParts(parts), id);
    });
  } else {
    View& view = host.view;
    view.post([&view, answer = callbackMessage(Callback::saveWhole, jsonStringLiteral(*id))] {
      view.send(answer);
    });
  }
}

void reveal(const HostContext& host) {
  const fs::path records = recordsPath(host.dataFolder);
  if (statSucceeds(records)) {
    host.services.showItem(records);
  } else {
    host.services.openFolder(host.dataFolder);
  }
}

void onMessage(const HostContext& host, std::string_view text) {
  std::optional<JsonObject> message = JsonObject::parse(text);
  if (!message) return;
  auto field = [&](std::string_view key) { return message->text(key).value_or(""); };
  std::string_view op = field("op");
  if (op == "open") {
    std::string_view url = field("url");
    if (url.starts_with("https://") || url.starts_with("http://")) host.services.openUri(url);
  } else if (op == "save") {
    // The whole text, or parts; anything else would replace the records with nothing. A whole
    // text leaves no parts to build on.
    if (std::optional<std::string_view> data = message->text("data")) {
      if (host.heldSave) *host.heldSave = {};
      save(host, std::string(*data));
    } else {
      saveParts(host, *message, true);
    }
  } else if (op == "hold") {
    saveParts(host, *message, false);
  } else if (op == "export") {
    std::string name(field("name"));
    // A file in an encoding of its own comes as base64 and is written as it is.
    std::optional<std::string_view> encoded = message->text("base64");
    std::optional<std::string> bytes;
    if (encoded) {
      bytes = decodeBase64(*encoded);
      if (!bytes) {
        View& view = host.view;
        view.post([&view] { view.send(exportedCallback(false)); });
        return;
      }
    }
    const bool verbatim = bytes.has_value();
    std::string content = verbatim ? std::move(*bytes) : std::string(field("text"));
    const HostContext* context = &host;
    host.view.post(
        [context, name = std::move(name), content = std::move(content), verbatim]() mutable {
          exportFile(*context, std::move(name), std::move(content), verbatim);
        });
  } else if (op == "reveal") {
    reveal(host);
  } else if (op == "attach") {
    // Like the export, the dialog opens after the message event has been handled.
    AttachFields fields{std::string(field("date")), std::string(field("amount")),
                        std::string(field("party"))};
    const HostContext* context = &host;
    host.view.post([context, request = std::string(field("req")), fields = std::move(fields)] {
      attachEvidence(*context, request, fields);
    });
  } else if (op == "missingEvidence") {
    std::vector<std::string> paths;
    if (auto list = message->list("paths")) {
      for (const JsonListItem& item : *list) {
        if (!item.isNumber) paths.emplace_back(item.text);
      }
    }
    const HostContext* context = &host;
    host.view.post([context, paths = std::move(paths)] { missingEvidence(*context, paths); });
  } else if (op == "openEvidence") {
    openEvidence(host, field("path"));
  } else if (op == "retireEvidence") {
    retireEvidence(host, field("path"));
  } else if (op == "verifyEvidence") {
    const HostContext* context = &host;
    host.view.post([context] { verifyEvidence(*context); });
  } else if (op == "fullBackup") {
    // The page always sends the records' text; without it there is nothing to back up.
    if (std::optional<std::string_view> data = message->text("data")) {
      const HostContext* context = &host;
      host.view.post([context, records = std::string(*data)]() mutable {
        fullBackup(*context, std::move(records));
      });
    }
  } else if (op == "fullRestoreCheck") {
    const HostContext* context = &host;
    host.view.post([context] { fullRestoreCheck(*context); });
  } else if (op == "fullRestore") {
    fullRestore(host, field("folder"));
  }
}

}  // namespace tmr
