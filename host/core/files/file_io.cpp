// The parts of the file edge that need nothing of the platform beyond File.
#include "core/files/file_io.hpp"

namespace tmr {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

std::optional<std::string> readFile(const fs::path& path) {
  std::error_code error;
  File file = File::openForReading(path, error);
  if (!file) return std::nullopt;
  std::optional<std::uintmax_t> size = file.regularFileSize(error);
  if (!size) return std::nullopt;
  // Fresh memory is costly to touch (a page fault per page): the text is reserved once, with room
  // for a caller's few wrapping bytes, and filled straight from the reads, never zeroed first.
  constexpr std::size_t kSpare = 64;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(*size) + kSpare);
  char piece[64 * 1024];
  while (std::size_t n = file.read(piece, sizeof piece, error)) {
    bytes.append(piece, n);  // grows if the file grew since it was looked at
  }
  if (error) return std::nullopt;
  return bytes;
}

Outcome writeFile(const fs::path& path, std::string_view bytes, Flush flush) {
  std::error_code error;
  File file = File::create(path, error);
  if (!file) return fileError("書き込み用に開けません", path, error);
  if ((error = file.write(bytes))) return fileError("書き込めません", path, error);
  if (flush == Flush::toDisk && (error = file.flushToDisk())) {
    return fileError("ディスクに書き出せません", path, error);
  }
  if ((error = file.close())) return fileError("書き込めません", path, error);
  return std::nullopt;
}

bool makeFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

}  // namespace tmr
