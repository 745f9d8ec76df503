#pragma once
// Whole-file reads and writes at the file-system edge. Files are made with mode 0644, folders 0755.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "outcome.hpp"

namespace tmr {

namespace fs = std::filesystem;

// The whole content, or nothing when the file cannot be read for any reason.
std::optional<std::string> readFile(const fs::path& path);

enum class Flush { none, toDisk };

// Creates or truncates the file and writes the bytes (a plain write).
Outcome writeFile(const fs::path& path, std::string_view bytes, Flush flush = Flush::none);

// Writes through path + ".tmp" and renames it over the path in one step. The temporary file is
// flushed to disk before the rename and the folder after it, so a crash or power loss leaves
// either the old or the new content, never an empty or cut-off file. A target without any write
// permission is refused as the desktop's read-only attribute would be.
Outcome writeAtomic(const fs::path& path, std::string_view bytes);

// Creates the folder with its missing parents; true when it exists afterwards.
bool makeFolders(const fs::path& folder);

// The error text: the failed operation, the file and the system's reason.
Error fileError(std::string_view operation, const fs::path& path, int errorNumber);

}  // namespace tmr
