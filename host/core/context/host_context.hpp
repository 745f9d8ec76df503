#pragma once
// What the message handler and the host actions work with, fixed by the start-up for the run.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/base/background.hpp"
#include "core/base/local_time.hpp"
#include "core/base/platform.hpp"
#include "core/base/work_queue.hpp"
#include "core/files/folder_memory.hpp"
#include "core/store/save_parts.hpp"

namespace tmr {

struct HostContext {
  fs::path dataFolder;
  View& view;
  Services& services;
  Clock clock;
  std::string_view bridgeBody;
  // Long work off the window thread; without it (in tests) the work runs where it is asked for.
  BackgroundJob* background = nullptr;
  // The last save's parts; without it (in tests) a save must carry all of its text.
  HeldSave* heldSave = nullptr;
  // Where the saves are written, in order; without it (in tests) a save is written at once.
  WorkQueue* saves = nullptr;
  // The folder the user chose in the last restore check's dialog, the only one a full restore
  // takes; without it (in tests) none is taken.
  fs::path* restoreFolder = nullptr;
  // The folders last chosen in the file dialogs; without it (in tests) they open in the data
  // folder.
  FolderMemory* folderMemory = nullptr;
};

}  // namespace tmr
