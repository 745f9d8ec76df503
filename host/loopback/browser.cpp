#include "browser.hpp"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <shellapi.h>
#endif

namespace tmr {

namespace {

bool noBrowserWanted() {
  const char* wanted = std::getenv("TAMARINO_BROWSER");
  return wanted && std::string(wanted) == "none";
}

// file:/// and the path with forward slashes; characters that would end or change the address
// are percent-encoded.
std::wstring fileAddress(const fs::path& file) {
  std::wstring address = L"file:///";
  for (wchar_t c : file.wstring()) {
    if (c == L'\\') {
      address += L'/';
    } else if (c == L'%' || c == L'#' || c == L'?' || c == L' ' || c == L'"') {
      wchar_t escaped[4];
      swprintf(escaped, 4, L"%%%02X", static_cast<unsigned>(c));
      address += escaped;
    } else {
      address += c;
    }
  }
  return address;
}

#ifdef _WIN32

// The registered Edge executable: App Paths of the user first, then of the machine.
std::wstring edgePath() {
  constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = sizeof(path);
    if (RegGetValueW(root, kKey, nullptr, RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS &&
        GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
      return path;
    }
  }
  return {};
}

bool startEdge(const std::wstring& edge, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + edge + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(edge.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

#endif

}  // namespace

std::wstring edgeArguments(const fs::path& openFile, const fs::path& profile, int width,
                           int height) {
  return L"--app=\"" + fileAddress(openFile) + L"\" --user-data-dir=\"" + profile.wstring() +
         L"\" --window-size=" + std::to_wstring(width) + L"," + std::to_wstring(height) +
         L" --no-first-run --no-default-browser-check";
}

BrowserLauncher systemBrowser() {
  return [](const fs::path& openFile, const WindowOptions& options) {
    if (noBrowserWanted()) return Launched::none;
#ifdef _WIN32
    const fs::path profile = options.profileFolder.parent_path() / "Edge";
    if (std::wstring edge = edgePath(); !edge.empty()) {
      if (startEdge(edge, edgeArguments(openFile, profile, options.width, options.height))) {
        return Launched::appWindow;
      }
    }
    // Above 32 when a program for .html files was started.
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", openFile.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return started > 32 ? Launched::browserTab : Launched::failed;
#else
    (void)openFile;
    (void)options;
    return Launched::none;
#endif
  };
}

std::string noBrowserText(const fs::path& openFile) {
  const std::u8string address = fs::path(fileAddress(openFile)).u8string();
  return "タマリノの画面を開けませんでした。\n\nMicrosoft Edge も、.html ファイルを開くブラウザーも"
         "見つかりませんでした。Microsoft Edge "
         "などのブラウザーを入れてから、もう一度タマリノを開いて"
         "ください。\n\nブラウザーがあるときは、そのアドレス欄に次のアドレスを入れても開けます"
         "（このメッセージを閉じてから1分のうちに）:\n\n" +
         std::string(address.begin(), address.end());
}

}  // namespace tmr
