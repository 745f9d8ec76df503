#include "core/evidence/evidence_store.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

#include "core/evidence/sha256.hpp"
#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace tmr {

fs::path evidenceFolder(const fs::path& dataFolder) {
  return dataFolder / pathFromUtf8(kEvidenceFolderName);
}

fs::path historyPath(const fs::path& dataFolder) {
  return evidenceFolder(dataFolder) / pathFromUtf8(kHistoryName);
}

namespace {

fs::path retiredFolder(const fs::path& dataFolder) {
  return evidenceFolder(dataFolder) / pathFromUtf8(kRetiredFolderName);
}

// The code point at the start and its length in bytes; length 0 for bytes that are not UTF-8.
std::pair<char32_t, std::size_t> decodeOne(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  if (b < 0x80) return {b, 1};
  std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                       : b >= 0xE0 && b <= 0xEF ? 3
                       : b >= 0xF0 && b <= 0xF4 ? 4
                                                : 0;
  if (length == 0 || s.size() < length) return {0, 0};
  char32_t c = b & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (byte(i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

bool forbiddenInNames(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '/' || c == '\\' || c == ':' || c == '*' ||
         c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

// Marks that reorder how a name reads (a name that shows as "fdp.exe" but is "exe.pdf").
bool changesDirection(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string replaceUnsafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto [c, length] = decodeOne(text);
    if (length == 0) {
      out += '_';
      length = 1;
    } else if (forbiddenInNames(c)) {
      out += '_';
    } else if (!changesDirection(c)) {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

// Windows drops trailing blanks and dots, and a leading dot hides a file here.
std::string trimBlanksAndDots(std::string text) {
  auto edge = [](char c) { return c == ' ' || c == '.'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && edge(text[begin])) ++begin;
  while (end > begin && edge(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// At most `maxBytes`, cut before a whole character.
std::string cutUtf8(std::string text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

constexpr std::size_t kNameBytes = 200;  // leaves room for a number and fits NTFS's 255 units
constexpr std::size_t kPartyBytes = 60;
constexpr std::size_t kExtensionBytes = 16;

// At most `maxBytes` without a leading or trailing blank or dot. An extension of up to 16 bytes
// is kept when something of the name before it remains.
std::string fitName(std::string name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return name;
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kExtensionBytes + 1 &&
      name.size() - dot < maxBytes) {
    std::string stem =
        trimBlanksAndDots(cutUtf8(name.substr(0, dot), maxBytes - (name.size() - dot)));
    if (!stem.empty()) return stem + name.substr(dot);
  }
  return trimBlanksAndDots(cutUtf8(std::move(name), maxBytes));
}

bool reservedOnWindows(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  });
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  std::string_view digit = std::string_view(stem).substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "¹" ||
         digit == "²" || digit == "³";
}

std::string yearOf(const AttachFields& fields) { return fields.date.substr(0, 4); }

bool validDate(std::string_view d) {
  auto digits = [&](std::size_t from, std::size_t n) {
    return std::all_of(d.begin() + from, d.begin() + from + n,
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  if (d.size() != 10 || d[4] != '-' || d[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
      !digits(8, 2)) {
    return false;
  }
  int month = (d[5] - '0') * 10 + (d[6] - '0'), day = (d[8] - '0') * 10 + (d[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Whole yen without leading zeros; nothing for anything else or zero.
std::optional<std::string> wholeYen(std::string_view amount) {
  if (amount.empty() || amount.size() > 15 ||
      !std::all_of(amount.begin(), amount.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::size_t first = amount.find_first_not_of('0');
  if (first == std::string_view::npos) return std::nullopt;
  return std::string(amount.substr(first));
}

// "a.pdf" as "a_2.pdf"; the extension stays last so the default application still opens it.
std::string numbered(std::string_view name, int n) {
  std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  return std::string(name.substr(0, dot)) + "_" + std::to_string(n) + std::string(name.substr(dot));
}

struct Placed {
  std::string name;
  Outcome error;
};

// Moves the file into the folder under the name, or the first free numbered form of it.
Placed placeUnique(const fs::path& file, const fs::path& folder, std::string_view name) {
  const auto exists = std::make_error_code(std::errc::file_exists);
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = n == 1 ? std::string(name) : numbered(name, n);
    std::error_code error = moveNoReplace(file, folder / pathFromUtf8(candidate));
    if (!error) return {std::move(candidate), std::nullopt};
    if (error != exists) {
      return {{}, fileError("名前を付けられません", folder / pathFromUtf8(candidate), error)};
    }
  }
  return {{}, fileError("名前を付けられません", folder / pathFromUtf8(name), exists)};
}

constexpr std::size_t kPiece = 256u << 10;  // stays in the cache between hashing and writing
constexpr std::uintmax_t kWriteBackStep = 4 << 20;

struct Hashed {
  std::uintmax_t size = 0;
  std::string sha256;
};

// Reads the open file to its end in pieces, hashing each; `each` sees every piece after it has
// been hashed and may stop the run with an error.
template <typename Each>
std::error_code readHashing(File& file, Hashed& out, Each&& each) {
  std::string buffer(kPiece, '\0');
  Sha256 hash;
  std::error_code error;
  while (std::size_t n = file.read(buffer.data(), buffer.size(), error)) {
    std::string_view piece(buffer.data(), n);
    out.size += piece.size();
    hash.update(piece);
    if ((error = each(piece))) return error;
  }
  if (error) return error;
  out.sha256 = hash.hex();
  return {};
}

std::optional<Hashed> hashFile(const fs::path& path, std::error_code& error) {
  File file = File::openForReading(path, error);
  if (!file || !file.regularFileSize(error)) return std::nullopt;
  Hashed hashed;
  error = readHashing(file, hashed, [](std::string_view) { return std::error_code(); });
  if (error) return std::nullopt;
  return hashed;
}

struct Copied {
  fs::path file;  // where the copy was placed
  EvidenceFile evidence;
  Outcome error;
  bool differs = false, stopped = false;  // with `error`: not the expected bytes, stopped
};

std::string sizeLimitText(std::uintmax_t maxBytes) {
  return maxBytes % (1u << 20) == 0 ? std::to_string(maxBytes >> 20) + "MB"
                                    : std::to_string(maxBytes) + "バイト";
}

// Copies the open file into the folder through a temporary file that only gets its name once it is
// complete, on the disk and (with `expected`) found to hold those bytes, so no half or wrong copy
// ever carries an evidence name. `piece` hears the size of each piece copied and may stop the copy.
Copied copyHashed(File& in, const fs::path& source, const fs::path& folder, std::string_view name,
                  std::uintmax_t maxBytes, const FileDigest* expected = nullptr,
                  const std::function<bool(std::size_t)>& onPiece = {}) {
  Copied result;
  std::error_code error;
  std::optional<std::uintmax_t> size = in.regularFileSize(error);
  if (!size) {
    return {
        {},
        {},
        fileError(error == std::errc::is_a_directory ? "ファイルではありません" : "読み込めません",
                  source, error)};
  }
  const std::string tooLarge =
      "大きすぎます（1ファイル" + sizeLimitText(maxBytes) + "まで）: " + utf8Of(source);
  if (*size > maxBytes) return {{}, {}, Error{tooLarge}};

  fs::path temporary;
  File out = File::createTemporary(folder, kCopyingPrefix, temporary, error);
  if (!out) return {{}, {}, fileError("書き込めません", folder, error)};
  auto fail = [&](Error failure) {
    out.close();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Copied{{}, {}, std::move(failure)};
  };
  Hashed hashed;
  bool over = false, stopped = false;
  std::error_code writeError;
  std::uintmax_t started = 0;  // written back from here on is yet to be asked for
  std::error_code readError = readHashing(in, hashed, [&](std::string_view piece) {
    // The file may have grown since it was looked at.
    if (hashed.size > maxBytes) {
      over = true;
      return std::make_error_code(std::errc::file_too_large);
    }
    if ((writeError = out.write(piece))) return writeError;
    if (onPiece && !onPiece(piece.size())) {
      stopped = true;
      return std::make_error_code(std::errc::operation_canceled);
    }
    // The disk starts on what is written while the next pieces are hashed, so the flush at the
    // end waits only for the last ones.
    if (hashed.size - started >= kWriteBackStep) {
      out.startWriteBack(started, hashed.size - started);
      started = hashed.size;
    }
    return std::error_code();
  });
  if (over) return fail(Error{tooLarge});
  if (writeError) return fail(fileError("書き込めません", temporary, writeError));
  if (stopped) {
    Copied stop = fail(Error{"途中で止めました"});
    stop.stopped = true;
    return stop;
  }
  if (readError) return fail(fileError("読み込めません", source, readError));
  if (expected && (hashed.size != expected->size || hashed.sha256 != expected->sha256)) {
    Copied other = fail(Error{"内容が違います: " + utf8Of(source)});
    other.differs = true;
    return other;
  }
  if ((error = out.flushToDisk()))
    return fail(fileError("ディスクに書き出せません", temporary, error));
  if ((error = out.close())) return fail(fileError("書き込めません", temporary, error));
  Placed placed = placeUnique(temporary, folder, name);
  if (placed.error) return fail(std::move(*placed.error));
  result.file = folder / pathFromUtf8(placed.name);
  result.evidence = {
      std::string(kEvidenceFolderName) + "/" + utf8NameOf(folder) + "/" + placed.name,
      utf8NameOf(source), hashed.size, std::move(hashed.sha256)};
  return result;
}

std::string csvCell(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string historyLine(const HistoryLine& line) {
  return csvCell(line.time) + "," + csvCell(line.action) + "," + csvCell(line.path) + "," +
         std::to_string(line.size) + "," + csvCell(line.sha256) + "," + csvCell(line.movedTo) +
         "\r\n";
}

// Adds the lines to the history, which is replaced in one step and flushed as records.json is.
Outcome appendHistory(const fs::path& dataFolder, const std::vector<HistoryLine>& lines,
                      std::string_view start = {}) {
  const fs::path path = historyPath(dataFolder);
  std::string text;
  if (statSucceeds(path)) {
    // A history that exists but cannot be read must not be replaced by a new one.
    std::optional<std::string> old = readFile(path);
    if (!old) return fileError("読み込めません", path, lastSystemError());
    text = std::move(*old);
    if (!text.empty() && text.back() != '\n') text += "\r\n";
  }
  if (text.empty() && !start.empty()) {
    text = start;
    if (text.back() != '\n') text += "\r\n";
  }
  if (text.empty()) {
    text = "\xEF\xBB\xBF";
    text += kHistoryHeader;
    text += "\r\n";
  }
  for (const HistoryLine& line : lines) text += historyLine(line);
  return writeAtomic(path, text);
}

// Splits CSV text into rows of cells (RFC 4180 quoting; CR LF or LF between rows).
std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
      }
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool inside(const fs::path& file, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return f == folder.end() && p != file.end();
}

}  // namespace

std::string safeNamePart(std::string_view text, std::size_t maxBytes) {
  // Every cut is followed by the trim, and the reserved-name prefix by another fit, so the rules
  // hold for what is finally returned.
  std::string name = fitName(trimBlanksAndDots(replaceUnsafe(text)), maxBytes);
  if (reservedOnWindows(name)) name = fitName("_" + name, maxBytes);
  return name;
}

std::optional<std::string> evidenceFileName(const AttachFields& fields,
                                            std::string_view originalName) {
  std::optional<std::string> yen = wholeYen(fields.amount);
  if (!validDate(fields.date) || !yen) return std::nullopt;
  std::string name = fields.date.substr(0, 4) + fields.date.substr(5, 2) +
                     fields.date.substr(8, 2) + "_" + *yen + "_";
  std::string party = safeNamePart(fields.party, kPartyBytes);
  if (!party.empty()) name += party + "_";
  std::string original = safeNamePart(originalName, kNameBytes - name.size());
  return name + (original.empty() ? std::string("ファイル") : original);
}

AttachResult attachFiles(const fs::path& dataFolder, const AttachFields& fields,
                         const std::vector<fs::path>& sources, const LocalTime& now,
                         std::uintmax_t maxBytes) {
  if (!evidenceFileName(fields, "x")) {
    return {{}, Error{"日付と金額がないため、ファイルの名前を決められません"}};
  }
  const fs::path folder = evidenceFolder(dataFolder) / pathFromUtf8(yearOf(fields));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    return {{}, fileError("フォルダを作れません", folder, ec)};
  }
  // A folder without any write permission is refused, as the desktop's read-only attribute is.
  if (refusesWrites(folder)) {
    return {{},
            fileError("読み取り専用のため書き込めません", folder,
                      std::make_error_code(std::errc::permission_denied))};
  }

  AttachResult result;
  std::vector<fs::path> placed;
  std::vector<HistoryLine> lines;
  auto undo = [&](Error error) {
    for (const fs::path& file : placed) fs::remove(file, ec);
    flushFolder(folder);
    return AttachResult{{}, std::move(error)};
  };
  const std::string time = isoStamp(now);
  for (const fs::path& source : sources) {
    File in = File::openForReading(source, ec);
    if (!in) return undo(fileError("読み込めません", source, ec));
    Copied copied =
        copyHashed(in, source, folder, *evidenceFileName(fields, utf8NameOf(source)), maxBytes);
    if (copied.error) return undo(std::move(*copied.error));
    placed.push_back(copied.file);
    const EvidenceFile& e = copied.evidence;
    lines.push_back({time, std::string(kAttachAction), e.path, e.size, e.sha256, {}});
    result.files.push_back(std::move(copied.evidence));
  }
  if (result.files.empty()) return result;
  flushFolder(folder);
  flushFolder(evidenceFolder(dataFolder));
  if (Outcome error = appendHistory(dataFolder, lines)) return undo(std::move(*error));
  return result;
}

std::optional<fs::path> resolveEvidencePath(const fs::path& dataFolder, std::string_view relative) {
  if (relative.empty() || relative.size() > 4096 ||
      relative.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path full = dataFolder;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    std::size_t slash = relative.find('/', start);
    std::string_view part = relative.substr(start, slash - start);
    // Windows reads a colon as a drive or a stream, and drops a trailing dot or blank; the host
    // never names a file so.
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos ||
        part.back() == '.' || part.back() == ' ') {
      return std::nullopt;
    }
    if (count++ == 0 && part != kEvidenceFolderName) return std::nullopt;
    full /= pathFromUtf8(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (count < 2) return std::nullopt;
  // Links inside the folder may lead out of it: both ends are resolved as the file system does.
  std::error_code ec;
  const std::optional<fs::path> root = finalPath(evidenceFolder(dataFolder), ec);
  if (!root) return std::nullopt;
  std::optional<fs::path> real = finalPath(full, ec);
  if (!real || !inside(*real, *root) || !fs::is_regular_file(*real, ec)) return std::nullopt;
  return real;
}

Outcome retireFile(const fs::path& dataFolder, std::string_view relative, const LocalTime& now) {
  std::optional<fs::path> file = resolveEvidencePath(dataFolder, relative);
  const std::string shown(relative);
  if (!file) return Error{"証憑フォルダの中のファイルではありません: " + shown};
  std::error_code ec;
  const fs::path retired = retiredFolder(dataFolder);
  makeFolders(retired);
  if (inside(*file, finalPath(retired, ec).value_or(retired)) ||
      *file == finalPath(historyPath(dataFolder), ec)) {
    return Error{"移動できないファイルです: " + shown};
  }
  std::optional<Hashed> hashed = hashFile(*file, ec);
  if (!hashed) return fileError("読み込めません", *file, ec);
  Placed placed = placeUnique(*file, retired, utf8NameOf(*file));
  if (placed.error) return placed.error;
  flushFolder(retired);
  flushFolder(file->parent_path());
  const std::string movedTo =
      std::string(kEvidenceFolderName) + "/" + std::string(kRetiredFolderName) + "/" + placed.name;
  Outcome error = appendHistory(dataFolder, {{isoStamp(now), std::string(kRetireAction), shown,
                                              hashed->size, std::move(hashed->sha256), movedTo}});
  // Without its history line the move would look like a lost file: put it back.
  if (error) moveNoReplace(retired / pathFromUtf8(placed.name), *file);
  return error;
}

std::vector<HistoryLine> readHistory(const fs::path& dataFolder) {
  std::optional<std::string> text = readFile(historyPath(dataFolder));
  return text ? parseHistory(*text) : std::vector<HistoryLine>{};
}

std::vector<HistoryLine> parseHistory(std::string_view body) {
  std::vector<HistoryLine> lines;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  for (std::vector<std::string>& row : parseCsv(body)) {
    if (row.size() < 5 || row[3].empty() || row[3].size() > 19 ||
        row[3].find_first_not_of("0123456789") != std::string::npos) {
      continue;  // the header, or a line that was not written by the host
    }
    HistoryLine line{std::move(row[0]),   std::move(row[1]), std::move(row[2]),
                     std::stoull(row[3]), std::move(row[4]), {}};
    if (row.size() > 5) line.movedTo = std::move(row[5]);
    lines.push_back(std::move(line));
  }
  return lines;
}

VerifyResult verifyFiles(const fs::path& dataFolder) {
  // The files attached and not retired since, in the order of their first attachment.
  std::vector<std::string> order;
  std::map<std::string, const HistoryLine*> current;
  const std::vector<HistoryLine> history = readHistory(dataFolder);
  for (const HistoryLine& line : history) {
    if (line.action == kAttachAction || line.action == kRestoreAction) {
      if (!current.count(line.path)) order.push_back(line.path);
      current[line.path] = &line;
    } else if (line.action == kRetireAction) {
      current.erase(line.path);
    }
  }
  VerifyResult result;
  for (const std::string& path : order) {
    auto it = current.find(path);
    if (it == current.end()) continue;
    ++result.checked;
    std::optional<fs::path> file = resolveEvidencePath(dataFolder, path);
    std::error_code ignored;
    std::optional<Hashed> now = file ? hashFile(*file, ignored) : std::nullopt;
    if (!now) {
      result.missing.push_back(path);
    } else if (now->size != it->second->size || now->sha256 != it->second->sha256) {
      result.changed.push_back(path);
    }
    current.erase(it);  // a path attached twice is checked once, against its last line
  }
  return result;
}

std::optional<FileDigest> digestFile(const fs::path& file) {
  std::error_code ignored;
  std::optional<Hashed> hashed = hashFile(file, ignored);
  if (!hashed) return std::nullopt;
  return FileDigest{hashed->size, std::move(hashed->sha256)};
}

PlacedCopy copyIntoFolder(File& source, const fs::path& sourcePath, const fs::path& folder,
                          std::string_view name, const FileDigest& expected,
                          const std::function<bool(std::size_t)>& piece) {
  Copied copied = copyHashed(source, sourcePath, folder, name, UINTMAX_MAX, &expected, piece);
  if (copied.error) return {{}, {}, std::move(copied.error), copied.differs, copied.stopped};
  return {std::move(copied.file), {copied.evidence.size, std::move(copied.evidence.sha256)}, {}};
}

std::string numberedName(std::string_view name, int n) { return numbered(name, n); }

Outcome addHistoryLines(const fs::path& dataFolder, const std::vector<HistoryLine>& lines,
                        std::string_view start) {
  return appendHistory(dataFolder, lines, start);
}

std::string csvField(std::string_view text) { return csvCell(text); }

std::vector<std::vector<std::string>> parseCsvText(std::string_view text) { return parseCsv(text); }

}  // namespace tmr
