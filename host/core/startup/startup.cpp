#include "core/startup/startup.hpp"

#include "core/base/json.hpp"
#include "core/base/thread_priority.hpp"
#include "core/bridge/bridge.hpp"
#include "core/context/host_context.hpp"
#include "core/files/file_io.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/startup/window_size.hpp"
#include "core/store/record_store.hpp"

namespace tmr {

namespace {

// The page file is written at every start; through a temporary file, so a failed write leaves
// the one of an earlier start whole.
void writePageFile(const Folders& folders, std::string_view page) {
  fs::path temporary = folders.pageFile();
  temporary += ".tmp";
  if (writeFile(temporary, page)) return;
  std::error_code ignored;
  fs::rename(temporary, folders.pageFile(), ignored);
}

}  // namespace

int runHost(Embedding& embedding, Services& services, const Resources& resources,
            const Clock& clock) {
  const Folders folders = foldersFor(services.userFolders());
  migrateOldData(folders.legacy, folders.data, clock());
  makeFolders(backupsFolder(folders.data));
  makeFolders(folders.cache);
  writePageFile(folders, resources.page);

  const WindowSize size = scaledWindowSize(services.dpi());
  WindowOptions options;
  options.title = std::string(kAppTitle);
  options.width = size.width;
  options.height = size.height;
  options.profileFolder = folders.profile();
  options.pageUrl = fileUrl(folders.pageFile());
  options.page = resources.page;
  std::unique_ptr<View> view = embedding.create(options);
  if (!view) {
    services.messageBox(embedding.startFailureText());
    return 0;
  }
  view->setMinimumSize(size.minWidth, size.minHeight);

  // The page names the data folder where it really is.
  const std::string bridgeBody =
      "window.__TMR_DATA_FOLDER = " + jsonStringLiteral(utf8Of(folders.data)) + ";\n" +
      std::string(resources.bridgeBody);
  BackgroundJob background;
  HeldSave heldSave;
  WorkQueue saves;
  saves.add(lowerThisThreadPriority);
  fs::path restoreFolder;
  FolderMemory folderMemory(folders.cache / "folders.json");
  const HostContext host{folders.data, *view,     services, clock,          bridgeBody,
                         &background,  &heldSave, &saves,   &restoreFolder, &folderMemory};
  view->bind("tmrPost", [&host](std::string_view text) { onMessage(host, text); });
  view->setDocumentScripts(bridgeScripts(loadInitialJSON(folders.data, clock()), bridgeBody));
  view->navigate(options.pageUrl);
  view->run();
  saves.finish();     // every save the page sent reaches the disk before the process ends
  background.stop();  // work still running undoes what it wrote before the window goes
  view->destroy();
  return 0;
}

}  // namespace tmr
