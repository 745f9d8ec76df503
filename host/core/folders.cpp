#include "folders.hpp"

namespace tmr {

Folders foldersFor(const UserFolders& user) {
  Folders folders;
  const fs::path& base = user.documents.empty() ? user.home : user.documents;
  folders.data = base / "タマリノデータ";
  folders.legacy = user.executable.parent_path() / "データ";
  folders.cache = user.localAppData / "Tamarino";
  return folders;
}

std::string fileUrl(const fs::path& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : absolutePath.generic_string()) {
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
