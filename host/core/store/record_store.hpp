#pragma once
// The record file: records.json in the data folder, one backup per local calendar day beside it
// (the newest 60 kept), the set-aside of an unreadable file at start and the one-time copy out of
// the legacy folder.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/local_time.hpp"
#include "core/base/outcome.hpp"

namespace tmr {

namespace fs = std::filesystem;

inline constexpr std::size_t kBackupsKept = 60;

fs::path recordsPath(const fs::path& dataFolder);
fs::path backupsFolder(const fs::path& dataFolder);
fs::path dailyBackupPath(const fs::path& dataFolder, const LocalTime& day);
fs::path setAsidePath(const fs::path& dataFolder, const LocalTime& now);

// The text of records.json, or "null" when it cannot be read. A file that is not valid JSON is
// renamed to the set-aside name and also gives "null".
std::string loadInitialJSON(const fs::path& dataFolder, const LocalTime& now);

struct SaveResult {
  bool recordsWritten = false;  // records.json holds the text, whatever became of the backup
  Outcome outcome;              // the first write's error, else the backup's error, else success
};

// Writes records.json, then that day's backup, then prunes.
SaveResult saveRecords(const fs::path& dataFolder, std::string_view text, const LocalTime& now);

// The two halves of a save: records.json alone, then that day's backup and the pruning.
Outcome writeRecords(const fs::path& dataFolder, std::string_view text);
Outcome writeDailyBackup(const fs::path& dataFolder, std::string_view text, const LocalTime& now);

// Deletes the daily backups after the newest `keep`, by name in descending byte order.
void pruneBackups(const fs::path& backups, std::size_t keep);

// Copies records.json and the legacy backups once into the data folder and leaves a notice.
void migrateOldData(const fs::path& legacyFolder, const fs::path& dataFolder, const LocalTime& now);

// Lexically cleaned and compared without regard to letter case.
bool sameFolder(const fs::path& a, const fs::path& b);

// The notice left in the legacy folder after the copy.
std::string migrationNotice(const LocalTime& now);
inline constexpr std::string_view kMigrationNoticeName =
    "記録はドキュメントフォルダに移しました.txt";

}  // namespace tmr
