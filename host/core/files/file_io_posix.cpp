// The file edge on POSIX systems.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace tmr {

namespace {

// Writes every byte, going on after interruptions; false with errno set on failure.
bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

std::error_code lastSystemError() { return {errno, std::generic_category()}; }

Error fileError(std::string_view operation, const fs::path& path, std::error_code error) {
  std::string text(operation);
  text += ": ";
  text += utf8Of(path);
  text += ": ";
  text += error.message();
  return Error{std::move(text)};
}

File File::openForReading(const fs::path& path, std::error_code& error) {
  // Not blocking on the open keeps a pipe from waiting for a writer; reads block again.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = lastSystemError();
    return File();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return File(fd);
}

File File::openInside(const fs::path& root, std::string_view relative, std::error_code& error) {
  int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) {
    error = lastSystemError();
    return File();
  }
  for (std::size_t start = 0;;) {
    const std::size_t slash = relative.find('/', start);
    const bool last = slash == std::string_view::npos;
    const fs::path part = pathFromUtf8(relative.substr(start, slash - start));
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (last ? O_NONBLOCK | O_NOCTTY : O_DIRECTORY);
    const int fd = ::openat(at, part.c_str(), flags);
    ::close(at);
    if (fd < 0) {
      error = lastSystemError();  // ELOOP for a link
      return File();
    }
    if (!last) {
      at = fd;
      start = slash + 1;
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      error = S_ISREG(st.st_mode) ? lastSystemError()
                                  : std::make_error_code(std::errc::invalid_argument);
      ::close(fd);
      return File();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return File(fd);
  }
}

File File::holdFolder(const fs::path& folder, std::error_code& error) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = lastSystemError();
    if (fd >= 0) ::close(fd);
    return File();
  }
  return File(fd);
}

bool mayBeInUse(const fs::path& path) {
  // The writers hold an exclusive lock on what they write (see createTemporary, holdFolder).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return true;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

File File::createTemporary(const fs::path& folder, std::string_view prefix, fs::path& made,
                           std::error_code& error) {
  std::string pattern = (folder / pathFromUtf8(std::string(prefix) + "XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error = lastSystemError();
    return File();
  }
  ::fchmod(fd, 0644);
  // Held while it is written, so a clean-up of leftovers passes it over.
  ::flock(fd, LOCK_EX | LOCK_NB);
  made = pattern;
  return File(fd);
}

std::optional<std::uintmax_t> File::regularFileSize(std::error_code& error) const {
  struct stat st {};
  if (::fstat(fdOf(handle_), &st) != 0) {
    error = lastSystemError();
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
    return std::nullopt;
  }
  return static_cast<std::uintmax_t>(st.st_size);
}

std::size_t File::read(char* buffer, std::size_t size, std::error_code& error) {
  for (;;) {
    ssize_t n = ::read(fdOf(handle_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) {
      error = lastSystemError();
      return 0;
    }
  }
}

std::error_code File::write(std::string_view bytes) {
  return writeAll(fdOf(handle_), bytes) ? std::error_code() : lastSystemError();
}

void File::startWriteBack(std::uintmax_t from, std::uintmax_t length) {
  ::sync_file_range(fdOf(handle_), static_cast<off_t>(from), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

File File::create(const fs::path& path, std::error_code& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) error = lastSystemError();
  return File(fd);
}

std::error_code File::flushToDisk() {
  return ::fsync(fdOf(handle_)) == 0 ? std::error_code() : lastSystemError();
}

std::error_code File::close() {
  if (handle_ == kClosed) return {};
  int rc = ::close(fdOf(handle_));
  handle_ = kClosed;
  return rc == 0 ? std::error_code() : lastSystemError();
}

const bool kFlushesFileSystem = true;

std::error_code flushFileSystem(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastSystemError();
  std::error_code error = ::syncfs(fd) == 0 ? std::error_code() : lastSystemError();
  ::close(fd);
  return error;
}

void flushFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Outcome writeAtomic(const fs::path& path, std::string_view bytes) {
  if (refusesWrites(path)) {
    return fileError("読み取り専用のため置き換えられません", path,
                     std::make_error_code(std::errc::permission_denied));
  }
  fs::path temporary = path;
  temporary += ".tmp";
  if (auto error = writeFile(temporary, bytes, Flush::toDisk)) return error;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return fileError("名前を変更できません", temporary, lastSystemError());
  }
  flushFolder(path.has_parent_path() ? path.parent_path() : fs::path("."));
  return std::nullopt;
}

std::optional<fs::path> finalPath(const fs::path& path, std::error_code& error) {
  fs::path real = fs::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

bool statSucceeds(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool refusesWrites(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::error_code moveNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // File systems without the no-replace rename get a hard link and an unlink, which fail the
  // same way when the target is there.
  if (errno != EINVAL && errno != ENOSYS) return lastSystemError();
  if (::link(from.c_str(), to.c_str()) != 0) return lastSystemError();
  ::unlink(from.c_str());
  return {};
}

}  // namespace tmr
