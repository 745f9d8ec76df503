#pragma once
// The two interfaces through which the core reaches the platform: the embedding layer (window and
// web view) and the platform services (folders, DPI, dialogs, the desktop's file manager and
// browser).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tmr {

namespace fs = std::filesystem;

struct WindowOptions {
  std::string title;
  int width = 0, height = 0;  // outer size in pixels
  fs::path profileFolder;     // the web view's own data: local storage and caches
  std::string pageUrl;        // the only document the view may show
  std::string_view page;      // that document's bytes, for a view that serves them itself
};

// One window with its web view, driven from the window thread.
class View {
 public:
  virtual ~View() = default;
  virtual void setMinimumSize(int width, int height) = 0;
  // At every document creation, before any page script, the page gets `name` as a global function
  // of one text; each call reaches the handler on the window thread, in call order.
  virtual void bind(std::string name, std::function<void(std::string_view)> handler) = 0;
  // The document-creation scripts, each its own program, run in order after the binding and before
  // any page script. A later call replaces the earlier list for the documents created from then on.
  virtual void setDocumentScripts(std::vector<std::string> scripts) = 0;
  virtual void navigate(std::string url) = 0;
  // Runs the window's loop until the window is gone.
  virtual void run() = 0;
  // Any thread; the task runs later on the window thread, tasks in posting order.
  virtual void post(std::function<void()> task) = 0;
  // Hands one message (a callback message, callback.hpp) to the bridge script of the page's top
  // document, which receives it as a "tmr-message" event on window. Messages arrive in sending
  // order; one sent before the page's document exists waits for it. No script text is run.
  virtual void send(std::string message) = 0;
  virtual void* windowHandle() = 0;
  // Closes the window; harmless when it is already gone.
  virtual void destroy() = 0;
};

// A web view that could not be started.
inline constexpr std::string_view kStartFailureText =
    "タマリノを起動できませんでした。\n\nMicrosoft Edge WebView2 "
    "ランタイムが必要です。Windows Update を行うか、Microsoft "
    "の配布ページから「WebView2 ランタイム」を入れてから、もう一度開いてください。";

class Embedding {
 public:
  virtual ~Embedding() = default;
  // The shown window with its view, or nothing when the view cannot be created.
  virtual std::unique_ptr<View> create(const WindowOptions& options) = 0;
  // What the user is told when `create` gave nothing.
  virtual std::string_view startFailureText() const { return kStartFailureText; }
};

// The user's folders; a path is empty when the platform cannot name it.
struct UserFolders {
  fs::path documents;
  fs::path home;
  fs::path localAppData;
  fs::path executable;  // the executable file itself
};

struct FileFilter {
  std::string name;
  std::string pattern;
};

struct SaveDialogRequest {
  void* owner = nullptr;
  std::string title;
  fs::path folder;
  std::string suggestedName;
  std::vector<FileFilter> filters;  // the first one is selected
  std::string defaultExtension;     // without its dot
};

struct OpenDialogRequest {
  void* owner = nullptr;
  std::string title;
};

struct FolderDialogRequest {
  void* owner = nullptr;
  std::string title;
  fs::path folder;          // where it opens; empty: wherever the system likes
  std::string acceptLabel;  // the button that chooses the folder
};

class Services {
 public:
  virtual ~Services() = default;
  virtual UserFolders userFolders() = 0;
  virtual unsigned dpi() = 0;
  // A modal error message with one OK button; returns when it is closed.
  virtual void messageBox(std::string_view text) = 0;
  // Modal for the owner, with overwrite confirmation. `done` gets the chosen path, or nothing when
  // the user cancelled or the dialog failed.
  virtual void saveDialog(const SaveDialogRequest& request,
                          std::function<void(std::optional<fs::path>)> done) = 0;
  // Modal for the owner; any number of existing files of any type. `done` gets the chosen files,
  // none when the user cancelled or the dialog failed.
  virtual void openDialog(const OpenDialogRequest& request,
                          std::function<void(std::vector<fs::path>)> done) = 0;
  // Modal for the owner; one existing folder, which may be created in the dialog. `done` gets it,
  // or nothing when the user cancelled or the dialog failed.
  virtual void folderDialog(const FolderDialogRequest& request,
                            std::function<void(std::optional<fs::path>)> done) = 0;
  virtual void openUri(std::string_view uri) = 0;
  // Opens the file with the desktop's default application for its type.
  virtual void openFile(const fs::path& file) = 0;
  // The file manager shows the file selected; falls back to opening its folder.
  virtual void showItem(const fs::path& file) = 0;
  virtual void openFolder(const fs::path& folder) = 0;
  // Starts a program with an argument vector, never through a shell, without waiting.
  virtual void launch(const std::vector<std::string>& argv) = 0;
};

}  // namespace tmr
