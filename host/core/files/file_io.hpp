#pragma once
// Files at the file-system edge, one interface with a POSIX and a Windows implementation
// (file_io_posix.cpp, file_io_windows.cpp): whole-file reads and writes, the durable replace, and
// an open file for copying in pieces. Files are made with mode 0644, folders 0755; on Windows these
// are ordinary writable files and folders.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/outcome.hpp"

namespace tmr {

namespace fs = std::filesystem;

// The calling thread's last system error: errno, or GetLastError on Windows.
std::error_code lastSystemError();

// The error text: the failed operation, the file and the system's reason in its own words.
Error fileError(std::string_view operation, const fs::path& path, std::error_code error);

// The whole content, or nothing when the file cannot be read for any reason. The string has a
// little spare room, so that a caller can wrap the text in a few bytes without a second buffer.
// Another program may go on writing, renaming or deleting the file while it is read.
std::optional<std::string> readFile(const fs::path& path);

enum class Flush { none, toDisk };

// Creates or truncates the file and writes the bytes (a plain write).
Outcome writeFile(const fs::path& path, std::string_view bytes, Flush flush = Flush::none);

// The durable replace: writes path + ".tmp", flushes it to disk and renames it over the path in
// one step, so a crash or power loss leaves either the old or the new content, never an empty or
// cut-off file. A read-only target is refused. On Windows a target that another program holds
// open without sharing is tried again for a moment before the save fails.
Outcome writeAtomic(const fs::path& path, std::string_view bytes);

// Creates the folder with its missing parents; true when it exists afterwards.
bool makeFolders(const fs::path& folder);

// The path with every link and junction along it resolved, as the file system itself resolves it
// when the file is opened; nothing when it cannot be opened. POSIX: fs::canonical. Windows: the
// open handle's final path, since std::filesystem's canonical there does not follow links.
std::optional<fs::path> finalPath(const fs::path& path, std::error_code& error);

// A file-status query on the path succeeds.
bool statSucceeds(const fs::path& path);

// The desktop marks it read-only: no write permission at all here, the read-only attribute of a
// file on Windows (where that attribute on a folder does not stop writing into it).
bool refusesWrites(const fs::path& path);

// Asks for the folder's entries (a new name, a rename) to reach the disk; failures are ignored.
// Windows has no such call: its renames are written through instead.
void flushFolder(const fs::path& folder);

// Many new files put on the disk at once: where the platform can flush a whole file system in one
// step (syncfs), the files are written without flushing and flushFileSystem follows; where it
// cannot (Windows), each file is flushed as it is written and flushFileSystem does nothing.
extern const bool kFlushesFileSystem;
std::error_code flushFileSystem(const fs::path& folder);

// Renames without ever replacing: std::errc::file_exists when the target is there.
std::error_code moveNoReplace(const fs::path& from, const fs::path& to);

// Some program may still be writing the file or folder: a temporary file is held from
// File::createTemporary until it is closed, a folder while the File of File::holdFolder is open.
// True also when that cannot be told, so a caller that removes leftovers leaves it alone.
bool mayBeInUse(const fs::path& path);

// An open file, closed when it goes out of scope.
class File {
 public:
  File() = default;
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  // For reading from start to end, shared with other programs' reads, writes and renames.
  static File openForReading(const fs::path& path, std::error_code& error);
  // Created, or emptied when it exists.
  static File create(const fs::path& path, std::error_code& error);
  // A regular file at `relative` ("/" between its parts) below `root`, opened for reading without
  // following a link or reparse point in any part below `root`. A link, a folder, a pipe or a
  // device is refused before anything waits on it.
  static File openInside(const fs::path& root, std::string_view relative, std::error_code& error);
  // Marks the folder as being written (see mayBeInUse) until closed. On Windows the folder cannot
  // be renamed while held, so close it first.
  static File holdFolder(const fs::path& folder, std::error_code& error);
  // A new empty file in the folder named `prefix` and some random characters; `made` gets its path.
  static File createTemporary(const fs::path& folder, std::string_view prefix, fs::path& made,
                              std::error_code& error);

  explicit operator bool() const { return handle_ != kClosed; }
  // The size of a regular file; nothing for anything else (a folder, a device) or on an error.
  std::optional<std::uintmax_t> regularFileSize(std::error_code& error) const;
  // Up to `size` bytes; 0 at the end, and 0 with `error` set on a failure.
  std::size_t read(char* buffer, std::size_t size, std::error_code& error);
  std::error_code write(std::string_view bytes);
  // Lets the disk start on a written range while more is prepared; a hint only.
  void startWriteBack(std::uintmax_t from, std::uintmax_t length);
  std::error_code flushToDisk();
  // Closes now so that a failing close is seen.
  std::error_code close();

 private:
  static constexpr std::intptr_t kClosed = -1;  // also INVALID_HANDLE_VALUE
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = kClosed;
};

}  // namespace tmr
