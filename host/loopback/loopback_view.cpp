#include "loopback_view.hpp"

#include <cstdio>
#include <fstream>
#include <mutex>

#include "page_server.hpp"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tmr {

namespace {

// Runs first in the served page: `tmrPost` sends over the page's WebSocket (texts posted before it
// opens wait, in order), and the host's messages reach the bridge as "tmr-message" events.
constexpr std::string_view kBindingScript = R"js((function () {
  "use strict";
  var socket = new WebSocket("ws://" + location.host + "/bridge");
  var waiting = [];
  socket.addEventListener("open", function () {
    var texts = waiting;
    waiting = null;
    texts.forEach(function (text) { socket.send(text); });
  });
  socket.addEventListener("message", function (event) {
    window.dispatchEvent(new MessageEvent("tmr-message", { data: event.data }));
  });
  // Without the host nothing is saved any more: the page must say so rather than look alive.
  socket.addEventListener("close", function (event) {
    var replaced = event.code === 4000;
    if (replaced) window.close();
    var notice = document.getElementById("storeNotice");
    if (!notice) return;
    notice.textContent = replaced
      ? "タマリノは別のウィンドウで開きました。このウィンドウは閉じてください。"
      : "タマリノが終了したため、ここでの変更は保存されません。スタートメニューからタマリノを開き直してください。";
    notice.hidden = false;
  });
  window.tmrPost = function (text) {
    if (waiting) waiting.push(String(text));
    else if (socket.readyState === 1) socket.send(String(text));
  };
})();
)js";

constexpr std::string_view kTabLine =
    "<div class=\"notice\" role=\"note\">タマリノはブラウザーのタブで動いています。"
    "このタブを閉じると、タマリノも終わります。</div>";

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(value >> 18) & 63];
    out += kDigits[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

// A script as an inline element: "</script" and "<!--" would end or disturb it. Both can only
// stand inside string literals of these scripts (the store's JSON text), where "<\/" and "<\!"
// read the same.
std::string inlineScript(std::string_view script) {
  std::string out = "<script>";
  out.reserve(script.size() + 20);
  for (std::size_t i = 0; i < script.size(); ++i) {
    out += script[i];
    if (script[i] != '<' || i + 1 >= script.size()) continue;
    if (script[i + 1] == '/' || script[i + 1] == '!') out += '\\';
  }
  return out + "</script>\n";
}

// Where `marker` ends in `text`, or npos.
std::size_t after(std::string_view text, std::string_view marker, std::size_t from = 0) {
  std::size_t at = text.find(marker, from);
  return at == std::string_view::npos ? at : at + marker.size();
}

}  // namespace

std::string servedPage(std::string_view page, std::string_view origin, std::string_view iconPng,
                       const std::vector<std::string>& documentScripts, bool inBrowserTab) {
  std::string html(page);
  constexpr std::string_view kPolicy = "http-equiv=\"Content-Security-Policy\" content=\"";
  std::string websocket = "ws://" + std::string(origin.substr(origin.find("//") + 2)) + "/bridge";
  std::size_t head = std::string::npos;
  if (std::size_t policy = after(html, kPolicy); policy != std::string::npos) {
    html.insert(policy, "connect-src " + websocket + "; ");
    head = after(html, ">", policy);
  } else {
    head = after(html, "<head>");
  }
  if (head == std::string::npos) head = 0;
  std::string scripts;
  if (!iconPng.empty()) {
    scripts += "<link rel=\"icon\" type=\"image/png\" href=\"data:image/png;base64,";
    scripts += base64(iconPng) + "\">\n";
  }
  scripts += inlineScript(kBindingScript);
  for (const std::string& script : documentScripts) {
    if (!script.empty()) scripts += inlineScript(script);
  }
  html.insert(head, scripts);
  if (inBrowserTab) {
    std::size_t main = after(html, "<main class=\"main\">");
    if (main == std::string::npos) main = after(html, ">", html.find("<body"));
    if (main != std::string::npos) html.insert(main, kTabLine);
  }
  return html;
}

std::string openFileText(std::string_view launchAddress) {
  std::string address(launchAddress);
  return "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
         "<meta http-equiv=\"refresh\" content=\"0;url=" +
         address + "\"><title>タマリノ</title><p>タマリノを開いています…</p>";
}

#ifdef _WIN32
namespace {

// The SID of the user this process runs as, in its string form.
std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring result;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      result = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return result;
}

}  // namespace
#endif

bool writePrivateFile(const fs::path& path, std::string_view text) {
  std::error_code ignored;
  // A fresh file takes the permissions given here; an old one would keep its own.
#ifdef _WIN32
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove(path, ignored);
  // Full control for the current user only, nothing inherited from the folder.
  std::wstring user = currentUserSid();
  if (user.empty()) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring sddl = L"D:P(A;;FA;;;" + user + L")";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size();
  CloseHandle(file);
  return ok;
#else
  fs::remove(path, ignored);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    done += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  return ::close(fd) == 0 && ok;
#endif
}

namespace {

std::uint16_t readPort(const fs::path& file) {
  std::ifstream in(file);
  unsigned port = 0;
  if (!(in >> port) || port > 65535) return 0;
  return static_cast<std::uint16_t>(port);
}

void writePort(const fs::path& file, std::uint16_t port) {
  std::ofstream(file, std::ios::trunc) << port << "\n";
}

}  // namespace

class LoopbackView final : public View {
 public:
  LoopbackView(LoopbackEmbedding& embedding, const WindowOptions& options)
      : embedding_(embedding),
        options_(options),
        iconPng_(embedding.iconPng_),
        launch_(embedding.launch_),
        idle_(embedding.idle_),
        firstPage_(embedding.firstPage_),
        noBrowser_(embedding.noBrowser_) {
    const fs::path cache = options.profileFolder.parent_path();
    portFile_ = cache / "port";
    openFile_ = cache / "open.html";
  }

  ~LoopbackView() override {
    std::lock_guard lock(embedding_.mutex_);
    if (embedding_.view_ == this) embedding_.view_ = nullptr;
  }

  bool listen() {
    PageServer::Handlers handlers;
    handlers.page = [this] {
      return servedPage(options_.page, server_->origin(), iconPng_, scripts_, inTab_);
    };
    handlers.message = [this](std::string_view text) {
      if (handler_) handler_(text);
    };
    const std::uint16_t kept = readPort(portFile_);
    server_ = PageServer::listen(kept, std::move(handlers));
    if (!server_) return false;
    if (server_->port() != kept) writePort(portFile_, server_->port());
    return true;
  }

  void setMinimumSize(int, int) override {}  // the browser's window keeps its own
  void bind(std::string, std::function<void(std::string_view)> handler) override {
    handler_ = std::move(handler);
  }
  void setDocumentScripts(std::vector<std::string> scripts) override {
    scripts_ = std::move(scripts);
  }
  void navigate(std::string) override { open(); }
  void run() override { server_->run(idle_); }
  void post(std::function<void()> task) override { server_->post(std::move(task)); }
  void send(std::string message) override { server_->send(std::move(message)); }
  void* windowHandle() override { return nullptr; }
  void destroy() override { server_->stop(); }

  // A new launch address in the redirect file, and the browser started on it; when none can be,
  // the user is told which file to open. Either way a page must come within the first-page time.
  void open() {
    if (writePrivateFile(openFile_, openFileText(server_->launchAddress()))) {
      const Launched launched = launch_(openFile_, options_);
      inTab_ = launched != Launched::appWindow;
      if (launched == Launched::failed && noBrowser_) noBrowser_(openFile_);
    }
    server_->expectPage(firstPage_);
  }

 private:
  LoopbackEmbedding& embedding_;
  WindowOptions options_;
  std::string_view iconPng_;
  BrowserLauncher launch_;
  std::chrono::milliseconds idle_;
  std::chrono::milliseconds firstPage_;
  NoBrowserNotice noBrowser_;
  fs::path portFile_, openFile_;
  std::unique_ptr<PageServer> server_;
  std::function<void(std::string_view)> handler_;
  std::vector<std::string> scripts_;
  bool inTab_ = false;
};

LoopbackEmbedding::LoopbackEmbedding(std::string_view iconPng, BrowserLauncher launch,
                                     std::chrono::milliseconds idle,
                                     std::chrono::milliseconds firstPage, NoBrowserNotice noBrowser)
    : iconPng_(iconPng),
      launch_(std::move(launch)),
      idle_(idle),
      firstPage_(firstPage),
      noBrowser_(std::move(noBrowser)) {}

std::unique_ptr<View> LoopbackEmbedding::create(const WindowOptions& options) {
  auto view = std::make_unique<LoopbackView>(*this, options);
  if (!view->listen()) return nullptr;
  std::lock_guard lock(mutex_);
  view_ = view.get();
  return view;
}

void LoopbackEmbedding::reopen() {
  std::lock_guard lock(mutex_);
  if (LoopbackView* view = view_) view->post([view] { view->open(); });
}

}  // namespace tmr
