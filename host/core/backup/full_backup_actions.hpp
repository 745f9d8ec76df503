#pragma once
// The bridge's full-backup actions: the folder dialogs, the work off the window thread with its
// progress, and the page callbacks that answer.

#include <string>
#include <string_view>

#include "core/backup/full_backup.hpp"
#include "core/context/host_context.hpp"

namespace tmr {

std::string fullProgressCallback(const Progress& progress);
std::string fullBackedUpCallback(const FullBackupResult& result);
std::string fullCheckedCallback(const fs::path& folder, const FullBackupCheck& check);
std::string fullRestoredCallback(const FullRestoreResult& result);

// Asks where to put the backup, then writes it with `records` as its records file.
void fullBackup(const HostContext& host, std::string records);

// Asks for a backup folder and tells the page what it holds.
void fullRestoreCheck(const HostContext& host);

// Puts the evidence files of the backup folder the page names back (the page then restores the
// records).
void fullRestore(const HostContext& host, std::string_view folder);

}  // namespace tmr
