#include "win32_services.hpp"

#include <windows.h>
// The shell headers need windows.h first.
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdlib>

#include "core/files/paths.hpp"

namespace tmr {

using Microsoft::WRL::ComPtr;

namespace {

fs::path knownFolder(REFKNOWNFOLDERID id) {
  PWSTR text = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text) folder = text;
  CoTaskMemFree(text);
  return folder;
}

fs::path environmentFolder(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value && *value ? fs::path(value) : fs::path();
}

fs::path executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return fs::path(buffer.substr(0, n));
    buffer.resize(buffer.size() * 2);  // a long path was cut
  }
}

// The dialogs are COM objects and need a single-threaded apartment on the calling thread. The
// start-up makes the window thread one; a thread that already is one keeps it.
class Apartment {
 public:
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

 private:
  HRESULT result_;
};

std::optional<fs::path> fileSystemPath(IShellItem* item) {
  PWSTR text = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &text)) || !text) return std::nullopt;
  fs::path path(text);
  CoTaskMemFree(text);
  return path;
}

HWND ownerOf(void* owner) { return static_cast<HWND>(owner); }

// Starts the command line's program without waiting and without handing it our handles.
void start(std::wstring line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

std::wstring wideOf(std::string_view utf8) { return pathFromUtf8(utf8).native(); }

std::wstring quotedArgument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each is doubled.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');  // before the closing quote
  return quoted + L"\"";
}

std::wstring commandLine(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const std::wstring& argument : argv) {
    if (!line.empty()) line += L' ';
    line += quotedArgument(argument);
  }
  return line;
}

bool isWebAddress(std::string_view uri) {
  return uri.starts_with("https://") || uri.starts_with("http://");
}

UserFolders Win32Services::userFolders() {
  UserFolders folders;
  folders.documents = knownFolder(FOLDERID_Documents);
  folders.home = environmentFolder(L"USERPROFILE");
  folders.localAppData = environmentFolder(L"LOCALAPPDATA");
  if (folders.localAppData.empty()) folders.localAppData = knownFolder(FOLDERID_LocalAppData);
  folders.executable = executablePath();
  return folders;
}

unsigned Win32Services::dpi() {
  using GetDpi = UINT(WINAPI*)();
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto getDpi = user32 ? reinterpret_cast<GetDpi>(
                             reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")))
                       : nullptr;
  UINT value = getDpi ? getDpi() : 0;
  return value ? value : 96;
}

void Win32Services::messageBox(std::string_view text) {
  MessageBoxW(nullptr, wideOf(text).c_str(), L"タマリノ", MB_OK | MB_ICONERROR);
}

void Win32Services::saveDialog(const SaveDialogRequest& request,
                               std::function<void(std::optional<fs::path>)> done) {
  Apartment apartment;
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return done(std::nullopt);
  }
  std::vector<std::wstring> names, patterns;
  for (const FileFilter& filter : request.filters) {
    names.push_back(wideOf(filter.name));
    patterns.push_back(wideOf(filter.pattern));
  }
  std::vector<COMDLG_FILTERSPEC> types;
  for (std::size_t i = 0; i < names.size(); ++i) {
    types.push_back({names[i].c_str(), patterns[i].c_str()});
  }
  if (!types.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    dialog->SetFileTypeIndex(1);
  }
  dialog->SetDefaultExtension(wideOf(request.defaultExtension).c_str());
  dialog->SetTitle(wideOf(request.title).c_str());
  dialog->SetFileName(wideOf(request.suggestedName).c_str());
  ComPtr<IShellItem> folder;
  if (SUCCEEDED(
          SHCreateItemFromParsingName(request.folder.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
    dialog->SetFolder(folder.Get());
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST |
                     FOS_FORCEFILESYSTEM);
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->Show(ownerOf(request.owner))) || FAILED(dialog->GetResult(&chosen))) {
    return done(std::nullopt);
  }
  done(fileSystemPath(chosen.Get()));
}

void Win32Services::openDialog(const OpenDialogRequest& request,
                               std::function<void(std::vector<fs::path>)> done) {
  Apartment apartment;
  std::vector<fs::path> files;
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return done(files);
  }
  dialog->SetTitle(wideOf(request.title).c_str());
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST |
                     FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM);
  ComPtr<IShellItemArray> chosen;
  if (FAILED(dialog->Show(ownerOf(request.owner))) || FAILED(dialog->GetResults(&chosen))) {
    return done(files);
  }
  DWORD count = 0;
  chosen->GetCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    if (FAILED(chosen->GetItemAt(i, &item))) continue;
    if (std::optional<fs::path> path = fileSystemPath(item.Get())) files.push_back(*path);
  }
  done(std::move(files));
}

void Win32Services::folderDialog(const FolderDialogRequest& request,
                                 std::function<void(std::optional<fs::path>)> done) {
  Apartment apartment;
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return done(std::nullopt);
  }
  dialog->SetTitle(wideOf(request.title).c_str());
  if (!request.acceptLabel.empty()) dialog->SetOkButtonLabel(wideOf(request.acceptLabel).c_str());
  ComPtr<IShellItem> folder;
  if (!request.folder.empty() && SUCCEEDED(SHCreateItemFromParsingName(
                                     request.folder.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
    dialog->SetFolder(folder.Get());
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR |
                     FOS_FORCEFILESYSTEM);
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->Show(ownerOf(request.owner))) || FAILED(dialog->GetResult(&chosen))) {
    return done(std::nullopt);
  }
  done(fileSystemPath(chosen.Get()));
}

void Win32Services::openUri(std::string_view uri) {
  if (!isWebAddress(uri)) return;
  ShellExecuteW(nullptr, L"open", wideOf(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Services::openFile(const fs::path& file) {
  // An attached program or script is shown in Explorer rather than run by a click on its name.
  if (AssocIsDangerous(file.c_str())) return showItem(file);
  ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Services::showItem(const fs::path& file) {
  // Explorer reads its own form: /select, then the path in quotes (no Windows path holds one).
  start(L"explorer.exe /select,\"" + file.native() + L"\"");
}

void Win32Services::openFolder(const fs::path& folder) {
  start(commandLine({L"explorer.exe", folder.native()}));
}

void Win32Services::launch(const std::vector<std::string>& argv) {
  std::vector<std::wstring> wide;
  for (const std::string& argument : argv) wide.push_back(wideOf(argument));
  if (!wide.empty()) start(commandLine(wide));
}

}  // namespace tmr
