#pragma once
// The view as a browser window on the page server: the host serves the page on 127.0.0.1 and the
// bridge runs over the page's WebSocket. The browser is started on a redirect file that only the
// user can read, so the launch address never appears on a command line.
//
// Files in the cache folder (the parent of the options' profile folder): `port`, the port kept
// for the user, so the page's origin and with it its local storage stay the same; `open.html`,
// the redirect to the launch address.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/platform.hpp"

namespace tmr {

namespace fs = std::filesystem;

// What starting the browser on the redirect file came to.
enum class Launched {
  appWindow,   // the page gets a window of its own
  browserTab,  // the page runs in a tab of the user's browser
  failed,      // no browser could be started: the user must be told
  none,        // nothing was to be started (the user or a test opens the file)
};
using BrowserLauncher =
    std::function<Launched(const fs::path& openFile, const WindowOptions& options)>;
// Tells the user that no browser could be started, and which file to open by hand.
using NoBrowserNotice = std::function<void(const fs::path& openFile)>;

class LoopbackView;

// No port on the loopback interface or no random secret for the launch address.
inline constexpr std::string_view kLoopbackStartFailureText =
    "タマリノを起動できませんでした。\n\n画面を表示するための、このパソコンの中だけの接続を用意"
    "できませんでした。パソコンを再起動してから、もう一度開いてください。";

class LoopbackEmbedding : public Embedding {
 public:
  // `iconPng` becomes the page's icon; `launch` is called at every start and reopening; `idle` is
  // how long the host waits for a page to come back before it ends (a reload comes back at once).
  // After each start or reopening while no page is connected, the host ends unless a page comes
  // within `firstPage` (counted once `noBrowser` has told the user, when the browser failed), so
  // a browser that never shows the page leaves no invisible process behind.
  LoopbackEmbedding(std::string_view iconPng, BrowserLauncher launch,
                    std::chrono::milliseconds idle,
                    std::chrono::milliseconds firstPage = std::chrono::minutes(1),
                    NoBrowserNotice noBrowser = {});
  std::unique_ptr<View> create(const WindowOptions& options) override;
  std::string_view startFailureText() const override { return kLoopbackStartFailureText; }
  // A second start of the app asks the running one for its window: a new launch address and the
  // browser started again. Any thread; nothing happens before the view exists or after it ends.
  void reopen();

 private:
  friend class LoopbackView;
  std::mutex mutex_;
  LoopbackView* view_ = nullptr;
  std::string_view iconPng_;
  BrowserLauncher launch_;
  std::chrono::milliseconds idle_;
  std::chrono::milliseconds firstPage_;
  NoBrowserNotice noBrowser_;
};

// The page as served: the content security policy opens the page's own WebSocket and nothing
// else, the icon is added, and the binding and the document scripts run before any page script.
// A page shown in a browser tab says so in a line at its top.
std::string servedPage(std::string_view page, std::string_view origin, std::string_view iconPng,
                       const std::vector<std::string>& documentScripts, bool inBrowserTab);

// The redirect file's text.
std::string openFileText(std::string_view launchAddress);

// Writes a file only the user can read (mode 0600; on Windows the folder's per-user permissions,
// and no other user given access).
bool writePrivateFile(const fs::path& path, std::string_view text);

}  // namespace tmr
