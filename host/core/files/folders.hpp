#pragma once
// Where the application keeps its files, derived from the user's folders.

#include <filesystem>
#include <string>

#include "core/base/platform.hpp"

namespace tmr {

struct Folders {
  fs::path data;    // records.json and the daily backups
  fs::path legacy;  // the earlier version's folder beside the executable
  fs::path cache;   // the page file and the web view's profile
  fs::path pageFile() const { return cache / "index.html"; }
  fs::path profile() const { return cache / "WebKit"; }
};

Folders foldersFor(const UserFolders& user);

// The file: URL of an absolute path, every byte outside the unreserved set and "/" percent-encoded
// so that "#", "%" or "?" in a folder name cannot cut the address short.
std::string fileUrl(const fs::path& absolutePath);

}  // namespace tmr
