#include "core/backup/full_backup_actions.hpp"

#include <chrono>

#include "core/base/json.hpp"
#include "core/context/callback.hpp"
#include "core/files/paths.hpp"

namespace tmr {

namespace {

const std::string kBusy = "ほかのバックアップか復元がまだ終わっていません。";

std::string errorObject(const Error& error) {
  return "{\"error\":" + jsonStringLiteral(error.text) + "}";
}

// Progress for the page at most ten times a second; false once the host is closing.
ProgressFn progressTo(View& view, std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  return [&view, stop, last = Clock::time_point{}](const Progress& progress) mutable {
    const Clock::time_point now = Clock::now();
    if (now - last >= std::chrono::milliseconds(100) || progress.done == progress.total ||
        progress.flushing) {
      last = now;
      view.post([&view, script = fullProgressCallback(progress)] { view.send(script); });
    }
    return !stop.stop_requested();
  };
}

// Runs the work off the window thread, or at once without a background job; the page hears
// `busy` when earlier work is still running.
void runLong(const HostContext& host, std::function<void(std::stop_token)> work, std::string busy) {
  if (!host.background) {
    work(std::stop_token{});
  } else if (!host.background->start(std::move(work))) {
    host.view.send(busy);
  }
}

}  // namespace

std::string fullProgressCallback(const Progress& progress) {
  return callbackMessage(Callback::fullProgress, std::to_string(progress.done) + "," +
                                                     std::to_string(progress.total) + "," +
                                                     (progress.flushing ? "true" : "false"));
}

std::string fullBackedUpCallback(const FullBackupResult& result) {
  if (result.error) return callbackMessage(Callback::fullBackedUp, errorObject(*result.error));
  return callbackMessage(Callback::fullBackedUp,
                         "{\"folder\":" + jsonStringLiteral(utf8Of(result.folder)) +
                             ",\"files\":" + std::to_string(result.files) +
                             ",\"bytes\":" + std::to_string(result.bytes) +
                             ",\"missing\":" + jsonStringArray(result.missing) + "}");
}

std::string fullCheckedCallback(const fs::path& folder, const FullBackupCheck& check) {
  if (check.error) return callbackMessage(Callback::fullChecked, errorObject(*check.error));
  return callbackMessage(
      Callback::fullChecked,
      "{\"folder\":" + jsonStringLiteral(utf8Of(folder)) + ",\"records\":" +
          jsonStringLiteral(check.records) + ",\"files\":" + std::to_string(check.files) +
          ",\"fresh\":" + std::to_string(check.fresh) + ",\"same\":" + std::to_string(check.same) +
          ",\"differ\":" + std::to_string(check.differ) + ",\"failed\":" +
          jsonStringArray(check.failed) + ",\"unlisted\":" + jsonStringArray(check.unlisted) +
          ",\"missing\":" + jsonStringArray(check.missing) + "}");
}

std::string fullRestoredCallback(const FullRestoreResult& result) {
  if (result.error) return callbackMessage(Callback::fullRestored, errorObject(*result.error));
  auto moves = [](const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string list = "[";
    for (const auto& [from, to] : pairs) {
      if (list.size() > 1) list += ",";
      list += "{\"from\":" + jsonStringLiteral(from) + ",\"to\":" + jsonStringLiteral(to) + "}";
    }
    return list + "]";
  };
  return callbackMessage(
      Callback::fullRestored,
      "{\"placed\":" + std::to_string(result.placed) + ",\"same\":" + std::to_string(result.same) +
          ",\"renamed\":" + moves(result.renamed) + ",\"existing\":" + moves(result.existing) +
          ",\"failed\":" + jsonStringArray(result.failed) +
          ",\"missing\":" + jsonStringArray(result.missing) + "}");
}

namespace {

// Where the full backup's dialogs open: where the last full backup went, which also holds the
// backups a restore chooses from.
fs::path startFolder(const HostContext& host) {
  return host.folderMemory ? host.folderMemory->folderFor(DialogKind::fullBackup, host.dataFolder)
                           : host.dataFolder;
}

}  // namespace

void fullBackup(const HostContext& host, std::string records) {
  FolderDialogRequest dialog{host.view.windowHandle(), "すべてをバックアップする場所を選ぶ",
                             startFolder(host), "ここに書き出す"};
  const HostContext* context = &host;
  host.services.folderDialog(
      dialog, [context, records = std::move(records)](std::optional<fs::path> target) mutable {
        View& view = context->view;
        if (!target) {
          view.send(callbackMessage(Callback::fullBackedUp, "null"));
          return;
        }
        if (context->folderMemory) context->folderMemory->chose(DialogKind::fullBackup, *target);
        const LocalTime now = context->clock();
        runLong(
            *context,
            [context, &view, target = std::move(*target), records = std::move(records),
             now](std::stop_token stop) {
              FullBackupResult result = writeFullBackup(context->dataFolder, target, records, now,
                                                        progressTo(view, stop));
              view.post([&view, script = fullBackedUpCallback(result)] { view.send(script); });
            },
            callbackMessage(Callback::fullBackedUp, errorObject(Error{kBusy})));
      });
}

void fullRestoreCheck(const HostContext& host) {
  FolderDialogRequest dialog{host.view.windowHandle(), "戻すバックアップのフォルダを選ぶ",
                             startFolder(host), "このフォルダから戻す"};
  const HostContext* context = &host;
  host.services.folderDialog(dialog, [context](std::optional<fs::path> folder) {
    View& view = context->view;
    if (context->restoreFolder) *context->restoreFolder = folder.value_or(fs::path());
    // The backups sit side by side in the folder a full backup was written to.
    if (folder && context->folderMemory) {
      context->folderMemory->chose(DialogKind::fullBackup, folder->parent_path());
    }
    if (!folder) {
      view.send(callbackMessage(Callback::fullChecked, "null"));
      return;
    }
    runLong(
        *context,
        [context, &view, folder = std::move(*folder)](std::stop_token stop) {
          FullBackupCheck check =
              checkFullBackup(folder, context->dataFolder, progressTo(view, stop));
          view.post([&view, script = fullCheckedCallback(folder, check)] { view.send(script); });
        },
        callbackMessage(Callback::fullChecked, errorObject(Error{kBusy})));
  });
}

void fullRestore(const HostContext& host, std::string_view folder) {
  View& view = host.view;
  // Only the folder the user chose for the check before: the page's word is not enough to read
  // any folder it names (another drive, a share on the network).
  const fs::path backup = host.restoreFolder ? *host.restoreFolder : fs::path();
  if (folder.empty() || backup.empty() || utf8Of(backup) != folder) {
    view.send(callbackMessage(Callback::fullRestored,
                              errorObject(Error{"戻すフォルダがわかりません。"})));
    return;
  }
  host.restoreFolder->clear();  // one restore for each check
  const HostContext* context = &host;
  const LocalTime now = host.clock();
  runLong(
      host,
      [context, &view, backup, now](std::stop_token stop) {
        FullRestoreResult result =
            restoreFullBackup(backup, context->dataFolder, now, progressTo(view, stop));
        view.post([&view, script = fullRestoredCallback(result)] { view.send(script); });
      },
      callbackMessage(Callback::fullRestored, errorObject(Error{kBusy})));
}

}  // namespace tmr
