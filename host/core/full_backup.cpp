#include "full_backup.hpp"

#include <algorithm>
#include <random>
#include <set>
#include <system_error>

#include "evidence_store.hpp"
#include "file_io.hpp"
#include "paths.hpp"
#include "sha256.hpp"

namespace tmr {

namespace {

const std::string kNotABackup =
    "このフォルダはタマリノのすべてのバックアップではありません（内容一覧.csv がありません）。";
const std::string kCutShort =
    "このバックアップは途中で切れています（内容一覧.csv が終わりまでありません）。";
const std::string kDamagedList = "このバックアップの内容一覧.csv が壊れています。";
const std::string kRecordsChanged =
    "このバックアップの records.json が、書き出したときと違っています。";

// Paths in the manifest and the page are UTF-8 with "/" between parts, on every platform.
std::string relativeText(const fs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

bool isEvidence(std::string_view path) {
  return path.starts_with(std::string(kEvidenceFolderName) + "/");
}

bool isHistory(std::string_view path) {
  return path == std::string(kEvidenceFolderName) + "/" + std::string(kHistoryName);
}

// A manifest path must stay inside the backup and the data folder: records.json, or a path under
// 証憑 with no empty, "." or ".." part.
bool safeRelative(std::string_view path) {
  if (path.empty() || path.size() > 4096 ||
      path.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
    return false;
  }
  if (path == kBackupRecordsName) return true;
  if (!isEvidence(path)) return false;
  for (std::size_t start = 0;;) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool digits(std::string_view text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool sha256Text(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

struct Manifest {
  std::vector<ManifestEntry> entries;
  Outcome error;
};

std::string manifestText(const std::vector<ManifestEntry>& entries) {
  std::string text = "\xEF\xBB\xBF";
  text += kManifestHeader;
  text += "\r\n";
  std::uintmax_t total = 0;
  for (const ManifestEntry& e : entries) {
    text += csvField(e.path) + "," + std::to_string(e.size) + "," + e.sha256 + "\r\n";
    total += e.size;
  }
  // The closing row tells a whole list from one cut short.
  text += std::string(kManifestEnd) + "," + std::to_string(total) + "," +
          std::to_string(entries.size()) + "\r\n";
  return text;
}

Manifest readManifest(const fs::path& backup) {
  std::optional<std::string> text = readFile(backup / pathFromUtf8(kManifestName));
  if (!text) return {{}, Error{kNotABackup}};
  std::string_view body = *text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  std::vector<std::vector<std::string>> rows = parseCsvText(body);
  if (rows.empty() || rows.front() != std::vector<std::string>{"パス", "サイズ", "SHA-256"}) {
    return {{}, Error{kNotABackup}};
  }
  const std::vector<std::string>& end = rows.back();
  if (rows.size() < 2 || end.size() != 3 || end[0] != kManifestEnd || !digits(end[1], 19) ||
      !digits(end[2], 19) || std::stoull(end[2]) != rows.size() - 2) {
    return {{}, Error{kCutShort}};
  }
  Manifest manifest;
  std::set<std::string> seen;
  std::uintmax_t total = 0;
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
    std::vector<std::string>& row = rows[i];
    if (row.size() != 3 || !safeRelative(row[0]) || !digits(row[1], 19) || !sha256Text(row[2]) ||
        !seen.insert(row[0]).second) {
      return {{}, Error{kDamagedList}};
    }
    ManifestEntry entry{std::move(row[0]), std::stoull(row[1]), std::move(row[2])};
    total += entry.size;
    manifest.entries.push_back(std::move(entry));
  }
  if (total != std::stoull(end[1]) || !seen.count(std::string(kBackupRecordsName))) {
    return {{}, Error{kDamagedList}};
  }
  return manifest;
}

std::optional<FileDigest> digestOf(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return FileDigest{bytes.size(), hash.hex()};
}

bool matches(const std::optional<FileDigest>& digest, const ManifestEntry& entry) {
  return digest && digest->size == entry.size && digest->sha256 == entry.sha256;
}

struct Source {
  fs::path file;
  std::string path;  // relative to the data folder
};

// Every regular file under 証憑; hidden names (a copy still being attached) are passed over.
std::vector<Source> evidenceFiles(const fs::path& dataFolder, Outcome& error) {
  std::vector<Source> found;
  const fs::path root = evidenceFolder(dataFolder);
  std::error_code ec;
  if (!fs::exists(root, ec)) return found;
  auto it = fs::recursive_directory_iterator(root, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& file = it->path();
    if (file.filename().native().starts_with(fs::path::value_type('.'))) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    found.push_back(
        {file, relativeText(pathFromUtf8(kEvidenceFolderName) / fs::relative(file, root))});
  }
  if (ec) error = fileError("フォルダを読めません", root, ec);
  std::sort(found.begin(), found.end(),
            [](const Source& a, const Source& b) { return a.path < b.path; });
  return found;
}

constexpr std::size_t kPiece = 256u << 10;  // stays in the cache between hashing and writing
constexpr std::uintmax_t kWriteBackStep = 4 << 20;

// Copies the file to a new file, hashing the bytes read. The disk starts on each few megabytes at
// once; the copy is flushed here only where the whole file system cannot be flushed at the end.
Outcome copyForBackup(const fs::path& from, const fs::path& to, FileDigest& digest) {
  std::error_code error;
  File in = File::openForReading(from, error);
  if (!in) return fileError("読み込めません", from, error);
  File out = File::create(to, error);
  if (!out) return fileError("書き込めません", to, error);
  std::string buffer(kPiece, '\0');
  Sha256 hash;
  std::uintmax_t started = 0;
  for (;;) {
    const std::size_t n = in.read(buffer.data(), buffer.size(), error);
    if (error) return fileError("読み込めません", from, error);
    if (n == 0) break;
    const std::string_view piece(buffer.data(), n);
    hash.update(piece);
    if ((error = out.write(piece))) return fileError("書き込めません", to, error);
    digest.size += n;
    if (digest.size - started >= kWriteBackStep) {
      out.startWriteBack(started, digest.size - started);
      started = digest.size;
    }
  }
  if (!kFlushesFileSystem && (error = out.flushToDisk())) {
    return fileError("ディスクに書き出せません", to, error);
  }
  if ((error = out.close())) return fileError("書き込めません", to, error);
  digest.sha256 = hash.hex();
  return std::nullopt;
}

// A hidden folder beside the backup's final place, to write into.
fs::path makeWorkFolder(const fs::path& target, const LocalTime& now, Outcome& error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path folder = target / pathFromUtf8(".タマリノ_書き込み中_" + compactStamp(now) + "_" +
                                            std::to_string(random() % 1000000));
    std::error_code ec;
    if (fs::create_directory(folder, ec)) return folder;
    if (ec) {
      error = fileError("書き出し先に書き込めません", target, ec);
      return {};
    }
  }
  error =
      fileError("書き出し先に書き込めません", target, std::make_error_code(std::errc::file_exists));
  return {};
}

// The first name of the form タマリノ_すべてのバックアップ_2026-12-15 (then _2, _3…) not in use.
fs::path freeBackupName(const fs::path& target, const LocalTime& now) {
  const std::string base = std::string(kFullBackupPrefix) + dashedDate(now);
  for (int n = 1;; ++n) {
    fs::path candidate = target / pathFromUtf8(n == 1 ? base : base + "_" + std::to_string(n));
    std::error_code ec;
    if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) return candidate;
  }
}

// Removes the work folder unless the backup was finished.
class WorkFolder {
 public:
  explicit WorkFolder(fs::path folder) : folder_(std::move(folder)) {}
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const fs::path& path() const { return folder_; }
  void keep() { folder_.clear(); }

 private:
  fs::path folder_;
};

const Error kStopped{"途中で止めました。"};

template <typename Result>
Result refused(Outcome error) {
  Result result;
  result.error = std::move(error);
  return result;
}

}  // namespace

FullBackupResult writeFullBackup(const fs::path& dataFolder, const fs::path& target,
                                 std::string_view records, const LocalTime& now,
                                 const ProgressFn& progress) {
  auto failed = [](Error error) {
    error.text = "すべてのバックアップを書き出せませんでした（" + error.text +
                 "）。書きかけのものは残していません。";
    return FullBackupResult{{}, 0, 0, std::move(error)};
  };
  std::error_code ec;
  if (!fs::is_directory(target, ec)) {
    return failed(fileError("書き出し先のフォルダがありません", target,
                            std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  // A folder the desktop marks read-only is refused, though an administrator could write into it.
  if (refusesWrites(target)) {
    return failed(fileError("書き出し先に書き込めません", target,
                            std::make_error_code(std::errc::permission_denied)));
  }
  Outcome error;
  std::vector<Source> sources = evidenceFiles(dataFolder, error);
  if (error) return failed(std::move(*error));
  Progress done{0, records.size()};
  for (const Source& s : sources) done.total += fs::file_size(s.file, ec);

  WorkFolder work(makeWorkFolder(target, now, error));
  if (error) return failed(std::move(*error));
  std::vector<ManifestEntry> manifest;
  const fs::path recordsFile = work.path() / pathFromUtf8(kBackupRecordsName);
  const Flush flush = kFlushesFileSystem ? Flush::none : Flush::toDisk;
  if (Outcome e = writeFile(recordsFile, records, flush)) return failed(std::move(*e));
  manifest.push_back({std::string(kBackupRecordsName), records.size(), digestOf(records)->sha256});
  done.done += records.size();
  if (!progress(done)) return failed(kStopped);

  std::set<fs::path> folders;
  for (const Source& s : sources) {
    const fs::path into = work.path() / pathFromUtf8(s.path).parent_path();
    if (folders.insert(into).second && !makeFolders(into)) {
      return failed(fileError("フォルダを作れません", into, lastSystemError()));
    }
    FileDigest digest;
    if (Outcome e = copyForBackup(s.file, into / s.file.filename(), digest)) {
      return failed(std::move(*e));
    }
    done.done += digest.size;
    manifest.push_back({s.path, digest.size, std::move(digest.sha256)});
    if (!progress(done)) return failed(kStopped);
  }
  if (std::error_code e = flushFileSystem(work.path())) {
    return failed(fileError("ディスクに書き出せません", work.path(), e));
  }
  for (const fs::path& folder : folders) flushFolder(folder);
  const fs::path manifestFile = work.path() / pathFromUtf8(kManifestName);
  if (Outcome e = writeFile(manifestFile, manifestText(manifest), Flush::toDisk)) {
    return failed(std::move(*e));
  }
  flushFolder(work.path());
  const fs::path finished = freeBackupName(target, now);
  fs::rename(work.path(), finished, ec);
  if (ec) return failed(fileError("名前を変更できません", work.path(), ec));
  work.keep();
  flushFolder(target);
  return {finished, sources.size(), done.total, std::nullopt};
}

FullBackupCheck checkFullBackup(const fs::path& backup, const fs::path& dataFolder,
                                const ProgressFn& progress) {
  Manifest manifest = readManifest(backup);
  using Check = FullBackupCheck;
  if (manifest.error) return refused<Check>(std::move(manifest.error));
  Progress done;
  for (const ManifestEntry& e : manifest.entries) done.total += e.size;
  FullBackupCheck check;
  for (const ManifestEntry& e : manifest.entries) {
    const bool ok = matches(digestFile(backup / pathFromUtf8(e.path)), e);
    done.done += e.size;
    if (!progress(done)) return refused<Check>(kStopped);
    if (e.path == kBackupRecordsName) {
      if (!ok) return refused<Check>(Error{kRecordsChanged});
      continue;
    }
    if (!ok) {
      check.failed.push_back(e.path);
      continue;
    }
    if (isHistory(e.path)) continue;
    ++check.files;
    const fs::path here = dataFolder / pathFromUtf8(e.path);
    std::error_code ec;
    if (fs::symlink_status(here, ec).type() == fs::file_type::not_found) {
      ++check.fresh;
    } else if (matches(digestFile(here), e)) {
      ++check.same;
    } else {
      ++check.differ;
    }
  }
  std::optional<std::string> records = readFile(backup / pathFromUtf8(kBackupRecordsName));
  if (!records) return refused<Check>(Error{kRecordsChanged});
  check.records = std::move(*records);
  return check;
}

FullRestoreResult restoreFullBackup(const fs::path& backup, const fs::path& dataFolder,
                                    const LocalTime& now, const ProgressFn& progress) {
  Manifest manifest = readManifest(backup);
  if (manifest.error) return refused<FullRestoreResult>(std::move(manifest.error));
  Progress done;
  for (const ManifestEntry& e : manifest.entries) {
    if (isEvidence(e.path)) done.total += e.size;
  }
  FullRestoreResult result;
  std::vector<fs::path> placed;
  std::vector<HistoryLine> lines;
  auto undo = [&](Error error) {
    for (const fs::path& file : placed) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    error.text =
        "証憑ファイルを戻せませんでした（" + error.text + "）。データフォルダはそのままです。";
    return refused<FullRestoreResult>(std::move(error));
  };
  const ManifestEntry* history = nullptr;
  for (const ManifestEntry& e : manifest.entries) {
    if (!isEvidence(e.path)) continue;
    if (isHistory(e.path)) {
      history = &e;
      continue;
    }
    const fs::path relative = pathFromUtf8(e.path);
    const fs::path here = dataFolder / relative;
    std::error_code ec;
    const bool taken = fs::symlink_status(here, ec).type() != fs::file_type::not_found;
    if (taken && matches(digestFile(here), e)) {
      ++result.same;
    } else if (!fs::is_regular_file(backup / relative, ec)) {
      result.failed.push_back(e.path);
    } else {
      const fs::path folder = here.parent_path();
      if (!makeFolders(folder))
        return undo(fileError("フォルダを作れません", folder, lastSystemError()));
      PlacedCopy copy = copyIntoFolder(backup / relative, folder, utf8Of(relative.filename()));
      if (copy.error) return undo(std::move(*copy.error));
      if (copy.digest.size != e.size || copy.digest.sha256 != e.sha256) {
        fs::remove(copy.file, ec);
        result.failed.push_back(e.path);
      } else {
        placed.push_back(copy.file);
        ++result.placed;
        if (copy.file != here) {
          std::string to = relativeText(pathFromUtf8(kEvidenceFolderName) /
                                        fs::relative(copy.file, evidenceFolder(dataFolder)));
          lines.push_back({isoStamp(now), std::string(kRestoreAction), to, e.size, e.sha256, {}});
          result.renamed.emplace_back(e.path, std::move(to));
        }
      }
    }
    done.done += e.size;
    if (!progress(done)) return undo(kStopped);
  }

  // The history: whole when there is none here yet, else the lines this one lacks.
  std::string start;
  std::error_code ec;
  if (history) {
    std::optional<std::string> text = readFile(backup / pathFromUtf8(history->path));
    if (!text || !matches(digestOf(*text), *history)) {
      result.failed.push_back(history->path);
    } else if (!fs::exists(historyPath(dataFolder), ec)) {
      start = std::move(*text);
    } else {
      auto key = [](const HistoryLine& l) {
        return l.time + "\n" + l.action + "\n" + l.path + "\n" + l.sha256;
      };
      std::set<std::string> known;
      for (const HistoryLine& line : readHistory(dataFolder)) known.insert(key(line));
      std::vector<HistoryLine> theirs;
      for (HistoryLine& line : parseHistory(*text)) {
        if (!known.count(key(line))) theirs.push_back(std::move(line));
      }
      lines.insert(lines.begin(), theirs.begin(), theirs.end());
    }
  }
  if (!start.empty() || !lines.empty()) {
    makeFolders(evidenceFolder(dataFolder));
    if (Outcome error = addHistoryLines(dataFolder, lines, start)) return undo(std::move(*error));
  }
  return result;
}

}  // namespace tmr
