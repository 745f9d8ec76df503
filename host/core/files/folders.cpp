#include "core/files/folders.hpp"

#include "core/files/paths.hpp"

namespace tmr {

Folders foldersFor(const UserFolders& user) {
  Folders folders;
  const fs::path& base = user.documents.empty() ? user.home : user.documents;
  folders.data = base / pathFromUtf8("タマリノデータ");
  folders.legacy = user.executable.parent_path() / pathFromUtf8("データ");
  folders.cache = user.localAppData / "Tamarino";
  return folders;
}

std::string fileUrl(const fs::path& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  std::u8string text = absolutePath.generic_u8string();
  if (!text.empty() && text[0] != u8'/') url += '/';  // C:/… on Windows
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

}  // namespace tmr
