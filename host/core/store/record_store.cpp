#include "core/store/record_store.hpp"

#include <algorithm>
#include <vector>

#include "core/base/json.hpp"
#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace tmr {

fs::path recordsPath(const fs::path& dataFolder) { return dataFolder / "records.json"; }

fs::path backupsFolder(const fs::path& dataFolder) { return dataFolder / "backups"; }

fs::path dailyBackupPath(const fs::path& dataFolder, const LocalTime& day) {
  return backupsFolder(dataFolder) / pathFromUtf8("records-" + dashedDate(day) + ".json");
}

fs::path setAsidePath(const fs::path& dataFolder, const LocalTime& now) {
  return dataFolder / pathFromUtf8("records-読めなかったファイル-" + compactStamp(now) + ".json");
}

std::string loadInitialJSON(const fs::path& dataFolder, const LocalTime& now) {
  const fs::path records = recordsPath(dataFolder);
  std::optional<std::string> content = readFile(records);
  if (!content) return "null";
  if (isJsonText(*content)) return std::move(*content);
  std::error_code ignored;
  fs::rename(records, setAsidePath(dataFolder, now), ignored);
  return "null";
}

Outcome writeRecords(const fs::path& dataFolder, std::string_view text) {
  return writeAtomic(recordsPath(dataFolder), text);
}

Outcome writeDailyBackup(const fs::path& dataFolder, std::string_view text, const LocalTime& now) {
  makeFolders(backupsFolder(dataFolder));
  Outcome backup = writeAtomic(dailyBackupPath(dataFolder, now), text);
  pruneBackups(backupsFolder(dataFolder), kBackupsKept);
  return backup;
}

SaveResult saveRecords(const fs::path& dataFolder, std::string_view text, const LocalTime& now) {
  if (auto error = writeRecords(dataFolder, text)) return {false, std::move(error)};
  return {true, writeDailyBackup(dataFolder, text, now)};
}

void pruneBackups(const fs::path& backups, std::size_t keep) {
  std::error_code ec;
  fs::directory_iterator it(backups, ec);
  if (ec) return;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = utf8NameOf(it->path());
    if (name.starts_with("records-") && name.ends_with(".json")) names.push_back(std::move(name));
  }
  if (names.size() <= keep) return;
  // std::string compares its bytes as unsigned char, which is UTF-8 byte order.
  std::sort(names.begin(), names.end(), std::greater<>());
  for (std::size_t i = keep; i < names.size(); ++i) {
    std::error_code ignored;
    fs::remove(backups / pathFromUtf8(names[i]), ignored);  // a folder goes only when empty
  }
}

namespace {

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < length && i + k < s.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    out += c;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Simple case folding for the scripts a folder name plausibly uses: Latin, Latin-1, Greek,
// Cyrillic and the full-width Latin letters.
char32_t foldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

std::u32string foldedClean(const fs::path& folder) {
  fs::path clean = folder.lexically_normal();
  if (!clean.has_filename() && clean.has_relative_path()) clean = clean.parent_path();
  std::u32string text = decodeUtf8(utf8Of(clean));
  std::transform(text.begin(), text.end(), text.begin(), foldCase);
  return text;
}

}  // namespace

bool sameFolder(const fs::path& a, const fs::path& b) { return foldedClean(a) == foldedClean(b); }

std::string migrationNotice(const LocalTime& now) {
  return "\xEF\xBB\xBF記録は「ドキュメント\\タマリノデータ」に移しました（" + dateAndMinute(now) +
         "）。\r\nこの「データ」フォルダは古い控えです。新しい版で記録が表示されていれば、"
         "削除してかまいません。\r\n";
}

void migrateOldData(const fs::path& legacyFolder, const fs::path& dataFolder,
                    const LocalTime& now) {
  if (sameFolder(legacyFolder, dataFolder)) return;
  if (!statSucceeds(recordsPath(legacyFolder))) return;
  if (statSucceeds(recordsPath(dataFolder))) return;
  if (!makeFolders(dataFolder)) return;
  std::optional<std::string> records = readFile(recordsPath(legacyFolder));
  if (!records) return;
  if (writeFile(recordsPath(dataFolder), *records, Flush::toDisk)) return;

  std::error_code ec;
  fs::directory_iterator it(backupsFolder(legacyFolder), ec);
  if (!ec) {
    makeFolders(backupsFolder(dataFolder));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code typeError;
      if (it->is_directory(typeError)) continue;
      if (std::optional<std::string> bytes = readFile(it->path())) {
        writeFile(backupsFolder(dataFolder) / it->path().filename(), *bytes);
      }
    }
  }
  writeFile(legacyFolder / pathFromUtf8(kMigrationNoticeName), migrationNotice(now));
}

}  // namespace tmr
