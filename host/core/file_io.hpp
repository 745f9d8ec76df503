#pragma once
// Whole-file reads and writes at the file-system edge. Files are made with mode 0644, folders 0755.

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "outcome.hpp"

namespace tmr {

namespace fs = std::filesystem;

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close is seen; the destructor then has nothing left to do.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Writes every byte, going on after interruptions; false with errno set on failure.
bool writeAll(int fd, std::string_view bytes);

// Asks for the folder's entries (a new name, a rename) to reach the disk; failures are ignored.
void flushFolder(const fs::path& folder);

// The whole content, or nothing when the file cannot be read for any reason. The string has a
// little spare room, so that a caller can wrap the text in a few bytes without a second buffer.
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
