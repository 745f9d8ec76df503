#pragma once
// The folder the user last chose in each kind of file dialog, so that a backup made to a USB drive
// each month opens there again. Kept across runs in a small file among the app's own files (not
// beside the records); losing it only means starting in the data folder again.

#include <array>
#include <filesystem>
#include <string_view>

namespace tmr {

namespace fs = std::filesystem;

enum class DialogKind { backup, fullBackup, csv };

// The kind of an exported file by its suggested name: CSV files, or the records backup.
DialogKind exportKind(std::string_view suggestedName);

class FolderMemory {
 public:
  // Reads what `file` remembers; a missing or unreadable file remembers nothing.
  explicit FolderMemory(fs::path file);

  // The folder last chosen for the kind when it is still there (a drive may be gone), else
  // `fallback`.
  fs::path folderFor(DialogKind kind, const fs::path& fallback) const;

  // Remembers the folder for the kind and writes the file; a failed write is ignored.
  void chose(DialogKind kind, const fs::path& folder);

 private:
  fs::path file_;
  std::array<fs::path, 3> folders_;
};

}  // namespace tmr
