#include "core/backup/full_backup.hpp"

#include <algorithm>
#include <random>
#include <set>
#include <system_error>

#include "core/base/json.hpp"
#include "core/evidence/evidence_store.hpp"
#include "core/evidence/sha256.hpp"
#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace tmr {

namespace {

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

// The folder named, and where the user picked the folder that holds backups, the hint to open one.
Error notABackup(const fs::path& folder) {
  std::string text =
      "このフォルダはタマリノのすべてのバックアップではありません（内容一覧.csv がありません）: " +
      utf8Of(folder) + "。";
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (utf8Of(it->path().filename()).starts_with(kFullBackupPrefix) && it->is_directory(ec)) {
      text += "この中の「" + utf8Of(it->path().filename()) + "」などのフォルダを選んでください。";
      break;
    }
  }
  return Error{std::move(text)};
}

// The whole text of a regular file inside the folder, read without following links.
std::optional<std::string> readInside(const fs::path& root, std::string_view relative) {
  std::error_code error;
  File file = File::openInside(root, relative, error);
  if (!file) return std::nullopt;
  std::string bytes;
  char piece[64 * 1024];
  while (std::size_t n = file.read(piece, sizeof piece, error)) bytes.append(piece, n);
  if (error) return std::nullopt;
  return bytes;
}

Manifest readManifest(const fs::path& backup) {
  std::optional<std::string> text = readInside(backup, kManifestName);
  if (!text) return {{}, notABackup(backup)};
  std::string_view body = *text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  std::vector<std::vector<std::string>> rows = parseCsvText(body);
  if (rows.empty() || rows.front() != std::vector<std::string>{"パス", "サイズ", "SHA-256"}) {
    return {{}, notABackup(backup)};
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

constexpr std::size_t kPiece = 256u << 10;  // stays in the cache between hashing and writing
constexpr std::uintmax_t kWriteBackStep = 4 << 20;

// Counts the bytes of one file of `size` into `done` as they pass, and asks `progress` after each
// piece, so that a large file moves the bar and a stop need not wait for its end. A file longer
// than it should be counts as its size.
class FileProgress {
 public:
  FileProgress(Progress& done, std::uintmax_t size, const ProgressFn& progress)
      : done_(done), start_(done.done), size_(size), progress_(progress) {}
  bool operator()(std::size_t piece) {
    seen_ += piece;
    done_.done = start_ + std::min(seen_, size_);
    return progress_(done_);
  }
  // The file's whole size counted, whatever was read.
  void finish() { done_.done = start_ + size_; }

 private:
  Progress& done_;
  std::uintmax_t start_, size_, seen_ = 0;
  const ProgressFn& progress_;
};

struct Digested {
  std::optional<FileDigest> digest;  // nothing when the file cannot be read
  bool stopped = false;
};

// The size and SHA-256 of an open file, read to its end.
Digested digestOpen(File& file, FileProgress& counted) {
  std::string buffer(kPiece, '\0');
  Sha256 hash;
  FileDigest digest;
  std::error_code error;
  while (std::size_t n = file.read(buffer.data(), buffer.size(), error)) {
    hash.update(std::string_view(buffer.data(), n));
    digest.size += n;
    if (!counted(n)) return {std::nullopt, true};
  }
  if (error) return {};
  digest.sha256 = hash.hex();
  return {std::move(digest)};
}

// The backup's copy of an entry: only a regular file inside the backup folder, never through a
// link, counts.
Digested digestInBackup(const fs::path& backup, const ManifestEntry& e, FileProgress& counted) {
  std::error_code error;
  File file = File::openInside(backup, e.path, error);
  if (!file) return {};
  return digestOpen(file, counted);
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

// The evidence files the records name, each once.
std::vector<std::string> namedFiles(std::string_view records) {
  std::vector<std::string> paths = jsonTextsOfKey(records, "path");
  std::erase_if(paths, [](const std::string& p) { return !isEvidence(p) || isHistory(p); });
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

bool presentHere(const fs::path& dataFolder, const std::string& path) {
  return resolveEvidencePath(dataFolder, path).has_value();
}

// Removes what stopped runs of this app left directly in `folder` under names starting with
// `prefix`, unless some program still holds it.
void removeLeftovers(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (utf8Of(it->path().filename()).starts_with(prefix)) stale.push_back(it->path());
  }
  for (const fs::path& path : stale) {
    if (!mayBeInUse(path)) fs::remove_all(path, ec);
  }
}

// The copies stopped restores and attachments left in 証憑 and its folders.
void removeCopyLeftovers(const fs::path& dataFolder) {
  const fs::path root = evidenceFolder(dataFolder);
  removeLeftovers(root, kCopyingPrefix);
  std::error_code ec;
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) removeLeftovers(it->path(), kCopyingPrefix);
  }
}

// Copies the file to a new file, hashing the bytes read. The disk starts on each few megabytes at
// once; the copy is flushed here only where the whole file system cannot be flushed at the end.
Outcome copyForBackup(const fs::path& from, const fs::path& to, FileDigest& digest,
                      FileProgress& counted, bool& stopped) {
  std::error_code error;
  File in = File::openForReading(from, error);
  if (!in || !in.regularFileSize(error)) return fileError("読み込めません", from, error);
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
    if (!counted(n)) {
      stopped = true;
      return std::nullopt;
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
    fs::path folder = target / pathFromUtf8(std::string(kBackupWorkPrefix) + compactStamp(now) +
                                            "_" + std::to_string(random() % 1000000));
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

// Folders made for a restore, taken away again (when empty) if it does not finish.
class MadeFolders {
 public:
  explicit MadeFolders(fs::path base) : base_(std::move(base)) {}
  bool make(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path f = folder; f != base_ && f.has_relative_path() && !fs::exists(f, ec);
         f = f.parent_path()) {
      missing.push_back(f);
    }
    if (!makeFolders(folder)) return false;
    made_.insert(made_.end(), missing.begin(), missing.end());  // deepest first
    return true;
  }
  void removeAll() {
    std::error_code ignored;
    for (const fs::path& f : made_) fs::remove(f, ignored);  // only empty ones go
    made_.clear();
  }

 private:
  fs::path base_;
  std::vector<fs::path> made_;
};

const Error kStopped{"途中で止めました。"};

template <typename Result>
Result refused(Outcome error) {
  Result result;
  result.error = std::move(error);
  return result;
}

// Where an entry of the backup stands in the data folder: not there, there with the same bytes
// (under its name or a numbered copy, `path`), or there with other bytes.
struct Here {
  enum Kind { fresh, same, differ } kind = fresh;
  std::string path;
};

Here findHere(const fs::path& dataFolder, const ManifestEntry& e) {
  const fs::path here = dataFolder / pathFromUtf8(e.path);
  std::error_code ec;
  if (fs::symlink_status(here, ec).type() == fs::file_type::not_found) return {};
  if (matches(digestFile(here), e)) return {Here::same, e.path};
  // A restore done before placed its copy beside, under the first free numbered name.
  const std::string name = utf8Of(here.filename());
  const std::string folder = e.path.substr(0, e.path.rfind('/') + 1);
  for (int n = 2; n < 10000; ++n) {
    const std::string candidate = numberedName(name, n);
    const fs::path file = here.parent_path() / pathFromUtf8(candidate);
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) break;
    if (fs::file_size(file, ec) == e.size && matches(digestFile(file), e)) {
      return {Here::same, folder + candidate};
    }
  }
  return {Here::differ, {}};
}

// The backup's files that its manifest leaves out.
std::vector<std::string> unlistedFiles(const fs::path& backup,
                                       const std::set<std::string>& listed) {
  std::vector<std::string> found;
  const fs::path root = backup / pathFromUtf8(kEvidenceFolderName);
  std::error_code ec;
  if (fs::symlink_status(root, ec).type() != fs::file_type::directory) return found;
  auto it = fs::recursive_directory_iterator(root, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::directory) continue;
    const std::string path =
        relativeText(pathFromUtf8(kEvidenceFolderName) / fs::relative(it->path(), root));
    if (!listed.count(path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

FullBackupResult writeFullBackup(const fs::path& dataFolder, const fs::path& target,
                                 std::string_view records, const LocalTime& now,
                                 const ProgressFn& progress) {
  auto failed = [](Error error) {
    error.text = "すべてのバックアップを書き出せませんでした（" + error.text +
                 "）。書きかけのものは残していません。";
    return FullBackupResult{{}, 0, 0, std::move(error), {}};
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
  std::vector<std::uintmax_t> sizes;
  for (const Source& s : sources) {
    const std::uintmax_t size = fs::file_size(s.file, ec);
    sizes.push_back(ec ? 0 : size);
    done.total += sizes.back();
  }

  removeLeftovers(target, kBackupWorkPrefix);
  WorkFolder work(makeWorkFolder(target, now, error));
  if (error) return failed(std::move(*error));
  // Held while it is written, so that another run's clean-up leaves it alone.
  File hold = File::holdFolder(work.path(), ec);
  std::vector<ManifestEntry> manifest;
  const fs::path recordsFile = work.path() / pathFromUtf8(kBackupRecordsName);
  const Flush flush = kFlushesFileSystem ? Flush::none : Flush::toDisk;
  if (Outcome e = writeFile(recordsFile, records, flush)) return failed(std::move(*e));
  manifest.push_back({std::string(kBackupRecordsName), records.size(), digestOf(records)->sha256});
  done.done += records.size();
  if (!progress(done)) return failed(kStopped);

  std::set<fs::path> folders;
  std::size_t files = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    const fs::path into = work.path() / pathFromUtf8(s.path).parent_path();
    if (folders.insert(into).second && !makeFolders(into)) {
      return failed(fileError("フォルダを作れません", into, lastSystemError()));
    }
    FileDigest digest;
    FileProgress counted(done, sizes[i], progress);
    bool stopped = false;
    if (Outcome e = copyForBackup(s.file, into / s.file.filename(), digest, counted, stopped)) {
      return failed(std::move(*e));
    }
    if (stopped) return failed(kStopped);
    counted.finish();
    if (!isHistory(s.path)) ++files;
    manifest.push_back({s.path, digest.size, std::move(digest.sha256)});
    if (!progress(done)) return failed(kStopped);
  }
  done.flushing = true;
  progress(done);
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
  hold.close();
  fs::rename(work.path(), finished, ec);
  if (ec) return failed(fileError("名前を変更できません", work.path(), ec));
  work.keep();
  flushFolder(target);
  FullBackupResult result{finished, files, done.total, std::nullopt, {}};
  for (const std::string& path : namedFiles(records)) {
    if (!presentHere(dataFolder, path)) result.missing.push_back(path);
  }
  return result;
}

FullBackupCheck checkFullBackup(const fs::path& backup, const fs::path& dataFolder,
                                const ProgressFn& progress) {
  Manifest manifest = readManifest(backup);
  using Check = FullBackupCheck;
  if (manifest.error) return refused<Check>(std::move(manifest.error));
  Progress done;
  for (const ManifestEntry& e : manifest.entries) done.total += e.size;
  FullBackupCheck check;
  std::set<std::string> listed, usable;
  for (const ManifestEntry& e : manifest.entries) {
    listed.insert(e.path);
    FileProgress counted(done, e.size, progress);
    if (e.path == kBackupRecordsName) {
      // Read once and checked as read, so the text handed on is the one that matched.
      std::optional<std::string> records = readInside(backup, e.path);
      if (!records || !matches(digestOf(*records), e))
        return refused<Check>(Error{kRecordsChanged});
      check.records = std::move(*records);
      if (!counted(e.size)) return refused<Check>(kStopped);
      continue;
    }
    const Digested read = digestInBackup(backup, e, counted);
    if (read.stopped) return refused<Check>(kStopped);
    counted.finish();
    if (!progress(done)) return refused<Check>(kStopped);
    if (!matches(read.digest, e)) {
      check.failed.push_back(e.path);
      continue;
    }
    usable.insert(e.path);
    if (isHistory(e.path)) continue;
    ++check.files;
    switch (findHere(dataFolder, e).kind) {
      case Here::fresh:
        ++check.fresh;
        break;
      case Here::same:
        ++check.same;
        break;
      case Here::differ:
        ++check.differ;
        break;
    }
  }
  check.unlisted = unlistedFiles(backup, listed);
  for (const std::string& path : namedFiles(check.records)) {
    if (!usable.count(path) && !presentHere(dataFolder, path)) check.missing.push_back(path);
  }
  return check;
}

FullRestoreResult restoreFullBackup(const fs::path& backup, const fs::path& dataFolder,
                                    const LocalTime& now, const ProgressFn& progress) {
  Manifest manifest = readManifest(backup);
  if (manifest.error) return refused<FullRestoreResult>(std::move(manifest.error));
  std::optional<std::string> records = readInside(backup, kBackupRecordsName);
  auto recordsEntry =
      std::find_if(manifest.entries.begin(), manifest.entries.end(),
                   [](const ManifestEntry& e) { return e.path == kBackupRecordsName; });
  if (!records || !matches(digestOf(*records), *recordsEntry)) {
    return refused<FullRestoreResult>(Error{kRecordsChanged});
  }
  Progress done;
  for (const ManifestEntry& e : manifest.entries) {
    if (isEvidence(e.path)) done.total += e.size;
  }
  removeCopyLeftovers(dataFolder);
  FullRestoreResult result;
  std::vector<fs::path> placed;
  std::vector<HistoryLine> lines;
  MadeFolders made(dataFolder);
  auto undo = [&](Error error) {
    for (const fs::path& file : placed) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    made.removeAll();
    error.text =
        "証憑ファイルを戻せませんでした（" + error.text + "）。データフォルダはそのままです。";
    return refused<FullRestoreResult>(std::move(error));
  };
  const std::string stamp = isoStamp(now);
  const ManifestEntry* history = nullptr;
  std::set<std::string> failedPaths;
  auto fail = [&](const ManifestEntry& e) {
    result.failed.push_back(e.path);
    failedPaths.insert(e.path);
    lines.push_back({stamp, std::string(kRestoreFailedAction), e.path, e.size, e.sha256, {}});
  };
  for (const ManifestEntry& e : manifest.entries) {
    if (!isEvidence(e.path)) continue;
    if (isHistory(e.path)) {
      history = &e;
      continue;
    }
    const fs::path relative = pathFromUtf8(e.path);
    const fs::path here = dataFolder / relative;
    FileProgress counted(done, e.size, progress);
    std::error_code ec;
    File in = File::openInside(backup, e.path, ec);
    const Here found = in ? findHere(dataFolder, e) : Here{};
    if (!in) {
      fail(e);
    } else if (found.kind == Here::same) {
      // The backup's copy must hold the listed bytes too, as the check found.
      const Digested read = digestOpen(in, counted);
      if (read.stopped) return undo(kStopped);
      if (!matches(read.digest, e)) {
        fail(e);
      } else {
        ++result.same;
        if (found.path != e.path) result.existing.emplace_back(e.path, found.path);
      }
    } else {
      const fs::path folder = here.parent_path();
      if (!made.make(folder)) {
        return undo(fileError("フォルダを作れません", folder, lastSystemError()));
      }
      PlacedCopy copy = copyIntoFolder(in, backup / relative, folder, utf8Of(relative.filename()),
                                       {e.size, e.sha256}, std::ref(counted));
      if (copy.stopped) return undo(kStopped);
      if (copy.differs) {
        fail(e);
      } else if (copy.error) {
        return undo(std::move(*copy.error));
      } else {
        placed.push_back(copy.file);
        ++result.placed;
        if (copy.file != here) {
          std::string to = relativeText(pathFromUtf8(kEvidenceFolderName) /
                                        fs::relative(copy.file, evidenceFolder(dataFolder)));
          lines.push_back({stamp, std::string(kRestoreAction), to, e.size, e.sha256, {}});
          result.renamed.emplace_back(e.path, std::move(to));
        }
      }
    }
    counted.finish();
    if (!progress(done)) return undo(kStopped);
  }

  // Files the records name that are neither in the backup nor here stay missing; the history
  // says so too.
  for (const std::string& path : namedFiles(*records)) {
    if (presentHere(dataFolder, path)) continue;
    const bool movedOrKept = std::any_of(result.renamed.begin(), result.renamed.end(),
                                         [&](const auto& r) { return r.first == path; }) ||
                             std::any_of(result.existing.begin(), result.existing.end(),
                                         [&](const auto& r) { return r.first == path; });
    if (movedOrKept) continue;
    result.missing.push_back(path);
    if (!failedPaths.count(path)) {
      lines.push_back({stamp, std::string(kRestoreFailedAction), path, 0, {}, {}});
    }
  }

  // The history: whole when there is none here yet, else the lines this one lacks.
  std::string start;
  std::error_code ec;
  if (history) {
    std::optional<std::string> text = readInside(backup, history->path);
    if (!text || !matches(digestOf(*text), *history)) {
      fail(*history);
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
    if (!made.make(evidenceFolder(dataFolder))) {
      return undo(fileError("フォルダを作れません", evidenceFolder(dataFolder), lastSystemError()));
    }
    if (Outcome error = addHistoryLines(dataFolder, lines, start)) return undo(std::move(*error));
  }
  return result;
}

}  // namespace tmr
