#pragma once
// The full backup: one folder, written to a place the user picks, with everything needed to carry
// on elsewhere: the records, every file under 証憑 (retired ones and the history included) and a
// list of each file's size and SHA-256. The folder only gets its name once everything in it is on
// the disk, so a folder with that name is always complete. Restoring puts the evidence files back
// without ever overwriting one; the page restores the records itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/local_time.hpp"
#include "core/base/outcome.hpp"

namespace tmr {

namespace fs = std::filesystem;

inline constexpr std::string_view kFullBackupPrefix = "タマリノ_すべてのバックアップ_";
inline constexpr std::string_view kManifestName = "内容一覧.csv";
inline constexpr std::string_view kManifestHeader = "パス,サイズ,SHA-256";
inline constexpr std::string_view kManifestEnd = "合計";  // last row: file count, total size
inline constexpr std::string_view kBackupRecordsName = "records.json";

struct Progress {
  std::uintmax_t done = 0, total = 0;  // bytes
  bool flushing = false;               // every byte is written; waiting for the disk
};

// Told after each piece of a file; answering false stops the run, which then undoes what it wrote.
using ProgressFn = std::function<bool(const Progress&)>;

// One file of the backup, its path relative to the backup folder with "/" separators.
struct ManifestEntry {
  std::string path;
  std::uintmax_t size = 0;
  std::string sha256;
};

struct FullBackupResult {
  fs::path folder;        // the finished backup
  std::size_t files = 0;  // evidence files, the history not counted
  std::uintmax_t bytes = 0;
  Outcome error;                     // when set, nothing of the backup is left in the target
  std::vector<std::string> missing;  // files the records name that are not in the data folder
};

// The work folders a backup writes into, hidden beside its final place until it is complete.
inline constexpr std::string_view kBackupWorkPrefix = ".タマリノ_書き込み中_";

// Writes the backup into a new folder inside `target`: records.json with `records`, a copy of
// 証憑 and the manifest. Work folders that stopped backups left in `target` are removed first.
FullBackupResult writeFullBackup(const fs::path& dataFolder, const fs::path& target,
                                 std::string_view records, const LocalTime& now,
                                 const ProgressFn& progress);

// What a chosen backup folder offers; reads only.
struct FullBackupCheck {
  Outcome error;          // refused: nothing can be restored from it
  std::string records;    // the text of its records.json
  std::size_t files = 0;  // evidence files that may be put back (the history is merged)
  std::size_t fresh = 0, same = 0, differ = 0;  // of those: not here yet, here alike, here unlike
  std::vector<std::string> failed;              // files whose bytes are not those of the manifest
  std::vector<std::string> unlisted;  // files in the backup's 証憑 that the manifest leaves out
  std::vector<std::string> missing;   // files the records name that will not be in the data folder
};

FullBackupCheck checkFullBackup(const fs::path& backup, const fs::path& dataFolder,
                                const ProgressFn& progress);

struct FullRestoreResult {
  Outcome error;  // when set, the data folder is as it was
  std::size_t placed = 0, same = 0;
  std::vector<std::pair<std::string, std::string>> renamed;  // backup path, where it went
  // Backup path, the numbered copy here that already holds its bytes (counted in `same`).
  std::vector<std::pair<std::string, std::string>> existing;
  std::vector<std::string> failed;
  std::vector<std::string> missing;  // files the records name that are not in the data folder
};

// Puts the backup's evidence files back under 証憑: a file already there with the same bytes (under
// its name or a numbered copy of it) is left alone, one with other bytes keeps its name and the
// backup's copy goes beside it under a free numbered name. Files that do not match the manifest
// are left out, named, and get a line in the history. The backup's history is taken over: whole
// into an empty data folder, else its lines that are missing here. Copies that stopped restores
// left under 証憑 are removed first; a refused or stopped restore removes what it made.
FullRestoreResult restoreFullBackup(const fs::path& backup, const fs::path& dataFolder,
                                    const LocalTime& now, const ProgressFn& progress);

}  // namespace tmr
