#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tmr {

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

void flushFolder(const fs::path& folder) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

Error fileError(std::string_view operation, const fs::path& path, int errorNumber) {
  std::string text(operation);
  text += ": ";
  text += path.string();
  text += ": ";
  text += std::generic_category().message(errorNumber);
  return Error{std::move(text)};
}

std::optional<std::string> readFile(const fs::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Fresh memory is costly to touch (a page fault per page): the text is reserved once, with room
  // for a caller's few wrapping bytes, and filled straight from the reads, never zeroed first.
  constexpr std::size_t kSpare = 64;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size) + kSpare);
  char piece[64 * 1024];
  for (;;) {
    ssize_t n = ::read(file.get(), piece, sizeof piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(piece, static_cast<std::size_t>(n));  // grows if the file grew since fstat
  }
  return bytes;
}

Outcome writeFile(const fs::path& path, std::string_view bytes, Flush flush) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return fileError("書き込み用に開けません", path, errno);
  if (!writeAll(file.get(), bytes)) return fileError("書き込めません", path, errno);
  if (flush == Flush::toDisk && ::fsync(file.get()) != 0) {
    return fileError("ディスクに書き出せません", path, errno);
  }
  if (file.close() != 0) return fileError("書き込めません", path, errno);
  return std::nullopt;
}

Outcome writeAtomic(const fs::path& path, std::string_view bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return fileError("読み取り専用のため置き換えられません", path, EACCES);
  }
  fs::path temporary = path;
  temporary += ".tmp";
  if (auto error = writeFile(temporary, bytes, Flush::toDisk)) return error;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return fileError("名前を変更できません", temporary, errno);
  }
  flushFolder(path.has_parent_path() ? path.parent_path() : fs::path("."));
  return std::nullopt;
}

bool makeFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

}  // namespace tmr
