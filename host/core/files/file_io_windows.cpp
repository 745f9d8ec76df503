// The file edge on Windows: wide-character calls only, so Japanese names never pass through the
// ANSI code page.
#include <windows.h>

#include <random>

#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace tmr {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t valueOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::error_code windowsError(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

// The system's own wording, in the user's language, without its line end.
std::string systemMessage(std::error_code error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || !text) return "エラー " + std::to_string(error.value());
  std::wstring wide(text, length);
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.pop_back();
  }
  return utf8Of(fs::path(wide));
}

bool sharingTrouble(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::error_code lastSystemError() { return windowsError(GetLastError()); }

Error fileError(std::string_view operation, const fs::path& path, std::error_code error) {
  std::string text(operation);
  text += ": ";
  text += utf8Of(path);
  text += ": ";
  text += systemMessage(error);
  return Error{std::move(text)};
}

File File::openForReading(const fs::path& path, std::error_code& error) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) error = lastSystemError();
  return File(valueOf(h));
}

File File::openInside(const fs::path& root, std::string_view relative, std::error_code& error) {
  // Each part below the root is looked at first: a folder that is a reparse point (a symbolic
  // link or a junction) is refused, and the file itself is opened as the reparse point it may be.
  fs::path path = root;
  for (std::size_t start = 0;;) {
    const std::size_t slash = relative.find('/', start);
    path /= pathFromUtf8(relative.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      error = lastSystemError();
      return File();
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return File();
    }
  }
  HANDLE h = CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = lastSystemError();
    return File();
  }
  File file(valueOf(h));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    error = lastSystemError();
    return File();
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return File();
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(h) != FILE_TYPE_DISK) {
    error = std::make_error_code(std::errc::invalid_argument);
    return File();
  }
  return file;
}

File File::holdFolder(const fs::path& folder, std::error_code& error) {
  // Without delete sharing nobody else can remove or rename the folder while it is held.
  HANDLE h = CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) error = lastSystemError();
  return File(valueOf(h));
}

bool mayBeInUse(const fs::path& path) {
  // Writers open what they write without delete sharing (createTemporary, holdFolder), so asking
  // for delete access fails while they hold it.
  HANDLE h = CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

File File::create(const fs::path& path, std::error_code& error) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) error = lastSystemError();
  return File(valueOf(h));
}

File File::createTemporary(const fs::path& folder, std::string_view prefix, fs::path& made,
                           std::error_code& error) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    fs::path candidate = folder / pathFromUtf8(name);
    HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      made = std::move(candidate);
      return File(valueOf(h));
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = lastSystemError();
  return File();
}

std::optional<std::uintmax_t> File::regularFileSize(std::error_code& error) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handleOf(handle_), &info)) {
    error = lastSystemError();
    return std::nullopt;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      GetFileType(handleOf(handle_)) != FILE_TYPE_DISK) {
    error = std::make_error_code(std::errc::is_a_directory);
    return std::nullopt;
  }
  return (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::size_t File::read(char* buffer, std::size_t size, std::error_code& error) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  if (!ReadFile(handleOf(handle_), buffer, want, &got, nullptr)) {
    error = lastSystemError();
    return 0;
  }
  return got;
}

std::error_code File::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    if (!WriteFile(handleOf(handle_), bytes.data(), want, &wrote, nullptr)) {
      return lastSystemError();
    }
    bytes.remove_prefix(wrote);
  }
  return {};
}

void File::startWriteBack(std::uintmax_t, std::uintmax_t) {}

std::error_code File::flushToDisk() {
  return FlushFileBuffers(handleOf(handle_)) ? std::error_code() : lastSystemError();
}

std::error_code File::close() {
  if (handle_ == kClosed) return {};
  BOOL closed = CloseHandle(handleOf(handle_));
  handle_ = kClosed;
  return closed ? std::error_code() : lastSystemError();
}

void flushFolder(const fs::path&) {}

const bool kFlushesFileSystem = false;

std::error_code flushFileSystem(const fs::path&) { return {}; }

Outcome writeAtomic(const fs::path& path, std::string_view bytes) {
  if (refusesWrites(path)) {
    return fileError("読み取り専用のため置き換えられません", path,
                     windowsError(ERROR_ACCESS_DENIED));
  }
  fs::path temporary = path;
  temporary += ".tmp";
  if (auto error = writeFile(temporary, bytes, Flush::toDisk)) return error;
  // Virus scanners and indexers open a new file for a moment; a program that keeps it open
  // without sharing (an editor, a spreadsheet) still fails the save after about a second.
  DWORD code = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) Sleep(100);
    if (MoveFileExW(temporary.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return std::nullopt;
    }
    code = GetLastError();
    if (!sharingTrouble(code)) break;
  }
  return fileError("名前を変更できません", temporary, windowsError(code));
}

std::optional<fs::path> finalPath(const fs::path& path, std::error_code& error) {
  // No access asked for: the handle only names the file. Folders need backup semantics to open.
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastSystemError();
    return std::nullopt;
  }
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < name.size()) break;
    name.resize(length + 1);  // too small: the length needed, with its terminating zero
  }
  if (length == 0) error = lastSystemError();
  CloseHandle(handle);
  if (length == 0) return std::nullopt;
  name.resize(length);
  error.clear();
  // "\\?\C:\a" and "\\?\UNC\server\share\a", written as the paths other calls give.
  if (name.starts_with(L"\\\\?\\UNC\\")) return fs::path(L"\\\\" + name.substr(8));
  if (name.starts_with(L"\\\\?\\")) return fs::path(name.substr(4));
  return fs::path(name);
}

bool statSucceeds(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

bool refusesWrites(const fs::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::error_code moveNoReplace(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
    return std::make_error_code(std::errc::file_exists);
  }
  return windowsError(code);
}

}  // namespace tmr
