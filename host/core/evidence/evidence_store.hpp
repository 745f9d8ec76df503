#pragma once
// Evidence files (電子取引データ) in the data folder: copies of the user's receipts and statements
// under 証憑/<year>/, named by date, amount and counterparty, each with its SHA-256 and a line in
// 証憑/履歴.csv. Files are never overwritten or deleted: a clash gets a numbered name, and a file
// taken off its entry moves to 証憑/削除済み/.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/local_time.hpp"
#include "core/base/outcome.hpp"
#include "core/files/file_io.hpp"

namespace tmr {

namespace fs = std::filesystem;

inline constexpr std::uintmax_t kEvidenceMaxBytes = std::uintmax_t{100} << 20;
inline constexpr std::string_view kEvidenceFolderName = "証憑";
inline constexpr std::string_view kRetiredFolderName = "削除済み";
inline constexpr std::string_view kHistoryName = "履歴.csv";
inline constexpr std::string_view kHistoryHeader = "日時,操作,パス,サイズ,SHA-256,移動先";
inline constexpr std::string_view kAttachAction = "添付";
inline constexpr std::string_view kRetireAction = "削除済みへ移動";
// A file put back from a full backup under a numbered name, because its own name was taken.
inline constexpr std::string_view kRestoreAction = "バックアップから別名で復元";
// A file a full backup named that could not be put back (damaged, or missing from the backup).
inline constexpr std::string_view kRestoreFailedAction = "バックアップから復元できず";
// The hidden name of a copy still being made.
inline constexpr std::string_view kCopyingPrefix = ".添付中-";

fs::path evidenceFolder(const fs::path& dataFolder);
fs::path historyPath(const fs::path& dataFolder);

// A part of a file name that every common file system accepts: no separators, no characters that
// Windows refuses, no control or direction-changing characters, no leading or trailing blanks or
// dots, not a reserved Windows device name, and at most `maxBytes` of UTF-8 (an extension of up
// to 16 bytes is kept when the name is cut). Invalid UTF-8 becomes "_".
std::string safeNamePart(std::string_view text, std::size_t maxBytes);

// What the page tells about the entry a file belongs to.
struct AttachFields {
  std::string date;    // YYYY-MM-DD
  std::string amount;  // whole yen, digits
  std::string party;   // source or payee
};

// "20261031_110000_取引先_receipt.pdf"; nothing when the date or a non-zero amount is missing.
std::optional<std::string> evidenceFileName(const AttachFields& fields,
                                            std::string_view originalName);

struct EvidenceFile {
  std::string path;  // relative to the data folder, "/" separators: 証憑/2026/…
  std::string name;  // the chosen file's own name
  std::uintmax_t size = 0;
  std::string sha256;
};

struct AttachResult {
  std::vector<EvidenceFile> files;
  Outcome error;  // when set, nothing was kept
};

// Copies every source into 証憑/<year>/ and writes their history lines. All or nothing: on any
// failure the copies made so far are removed again and the error names the file and the reason.
AttachResult attachFiles(const fs::path& dataFolder, const AttachFields& fields,
                         const std::vector<fs::path>& sources, const LocalTime& now,
                         std::uintmax_t maxBytes = kEvidenceMaxBytes);

// The file a path from the page names, when the path is relative with "/" separators and no
// empty, "." or ".." part, starts with 証憑/, and leads (after any links) to a regular file
// inside 証憑. Anything else gives nothing.
std::optional<fs::path> resolveEvidencePath(const fs::path& dataFolder, std::string_view relative);

// Moves the file to 証憑/削除済み/ (numbered on a clash) and writes its history line. Files
// already retired and the history itself are refused.
Outcome retireFile(const fs::path& dataFolder, std::string_view relative, const LocalTime& now);

struct VerifyResult {
  std::size_t checked = 0;
  std::vector<std::string> changed, missing;
};

// Recomputes the hash of every file the history names as attached and not retired since. Reads
// only.
VerifyResult verifyFiles(const fs::path& dataFolder);

// One parsed line of the history.
struct HistoryLine {
  std::string time, action, path;
  std::uintmax_t size = 0;
  std::string sha256, movedTo;
};

std::vector<HistoryLine> readHistory(const fs::path& dataFolder);
// The lines of a history's text; the header and lines not written by the host are passed over.
std::vector<HistoryLine> parseHistory(std::string_view text);

// What the full backup shares with the evidence files.
struct FileDigest {
  std::uintmax_t size = 0;
  std::string sha256;
  bool operator==(const FileDigest&) const = default;
};

// Size and SHA-256 of the file's bytes; nothing when it cannot be read.
std::optional<FileDigest> digestFile(const fs::path& file);

struct PlacedCopy {
  fs::path file;      // where the copy went
  FileDigest digest;  // of the bytes copied
  Outcome error;
  bool differs = false;  // with `error`: the bytes were not the expected ones, and nothing stays
  bool stopped = false;  // with `error`: `piece` asked to stop, and nothing stays
};

// Copies the open file into the folder under the name, or its first free numbered form, through a
// temporary file that gets the name only once it is complete, on the disk and holds `expected`.
// `piece` hears the size of each piece copied; false stops the copy.
PlacedCopy copyIntoFolder(File& source, const fs::path& sourcePath, const fs::path& folder,
                          std::string_view name, const FileDigest& expected,
                          const std::function<bool(std::size_t)>& piece);

// "a.pdf" as "a_2.pdf": the name a copy gets when `name` is taken.
std::string numberedName(std::string_view name, int n);

// Adds the lines to the history; a history that does not exist yet starts as `start` (the whole
// text of another history) or with the header.
Outcome addHistoryLines(const fs::path& dataFolder, const std::vector<HistoryLine>& lines,
                        std::string_view start = {});

std::string csvField(std::string_view text);
// Rows of cells (RFC 4180 quoting; CR LF or LF between rows).
std::vector<std::vector<std::string>> parseCsvText(std::string_view text);

}  // namespace tmr
