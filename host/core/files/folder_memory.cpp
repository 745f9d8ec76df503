#include "core/files/folder_memory.hpp"

#include <string>

#include "core/base/json.hpp"
#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace tmr {

namespace {

// The file's keys, in the order of DialogKind.
constexpr std::array<std::string_view, 3> kKeys = {"backup", "fullBackup", "csv"};

std::size_t indexOf(DialogKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

DialogKind exportKind(std::string_view suggestedName) {
  std::string name(suggestedName);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".csv") ? DialogKind::csv : DialogKind::backup;
}

FolderMemory::FolderMemory(fs::path file) : file_(std::move(file)) {
  std::optional<std::string> text = readFile(file_);
  if (!text) return;
  std::optional<JsonObject> object = JsonObject::parse(*text);
  if (!object) return;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    std::optional<std::string_view> folder = object->text(kKeys[i]);
    if (!folder || folder->empty()) continue;
    fs::path path = pathFromUtf8(*folder);
    if (path.is_absolute()) folders_[i] = std::move(path);
  }
}

fs::path FolderMemory::folderFor(DialogKind kind, const fs::path& fallback) const {
  const fs::path& folder = folders_[indexOf(kind)];
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return fallback;
  return folder;
}

void FolderMemory::chose(DialogKind kind, const fs::path& folder) {
  if (folder.empty() || !folder.is_absolute()) return;
  folders_[indexOf(kind)] = folder;
  std::string text = "{";
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (i) text += ",";
    text += "\n \"" + std::string(kKeys[i]) + "\": " + jsonStringLiteral(utf8Of(folders_[i]));
  }
  text += "\n}\n";
  makeFolders(file_.parent_path());
  (void)writeAtomic(file_, text);
}

}  // namespace tmr
