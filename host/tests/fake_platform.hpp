#pragma once
// In-memory stand-ins for the embedding layer and the platform services, and a scratch folder.

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/platform.hpp"
#include "core/files/paths.hpp"

namespace tmr::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    do {
      path_ = fs::temp_directory_path() / ("tmr-test-" + std::to_string(random() % 1000000000));
    } while (!fs::create_directory(path_));
  }
  ~TempDir() {
    // Files and folders a test made read-only must be writable again to be removed.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A path from a UTF-8 text, as the host makes them: "領収書.pdf" must not go through the ANSI code
// page on Windows.
inline fs::path u8path(std::string_view text) { return pathFromUtf8(text); }

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class FakeView : public View {
 public:
  void setMinimumSize(int width, int height) override {
    minWidth = width;
    minHeight = height;
  }
  void bind(std::string name, std::function<void(std::string_view)> handler) override {
    boundName = std::move(name);
    this->handler = std::move(handler);
  }
  void setDocumentScripts(std::vector<std::string> scripts) override {
    documentScripts = std::move(scripts);
  }
  void navigate(std::string url) override { navigated = std::move(url); }
  void run() override {
    if (onRun) onRun(*this);
    runTasks();
  }
  // From any thread, as the real views allow.
  void post(std::function<void()> task) override {
    std::lock_guard lock(tasksMutex);
    tasks.push_back(std::move(task));
  }
  void send(std::string message) override { sent.push_back(std::move(message)); }
  void* windowHandle() override { return this; }
  void destroy() override { ++destroyed; }

  void runTasks() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(tasksMutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  // Runs tasks as they come from other threads until `done` holds; false after five seconds.
  bool runTasksUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      runTasks();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int minWidth = 0, minHeight = 0, destroyed = 0;
  std::string boundName, navigated;
  std::vector<std::string> documentScripts;
  std::function<void(std::string_view)> handler;
  std::function<void(FakeView&)> onRun;
  std::mutex tasksMutex;
  std::deque<std::function<void()>> tasks;
  std::vector<std::string> sent;  // the messages to the page
};

class FakeEmbedding : public Embedding {
 public:
  std::unique_ptr<View> create(const WindowOptions& options) override {
    created = options;
    if (fail) return nullptr;
    auto view = std::make_unique<FakeView>();
    view->onRun = onRun;
    return view;
  }
  std::string_view startFailureText() const override {
    return failureText.empty() ? Embedding::startFailureText() : failureText;
  }
  bool fail = false;
  std::string failureText;  // a view's own text for its start failure
  std::optional<WindowOptions> created;
  std::function<void(FakeView&)> onRun;
};

class FakeServices : public Services {
 public:
  UserFolders userFolders() override { return folders; }
  unsigned dpi() override { return dpiValue; }
  void messageBox(std::string_view text) override { messages.emplace_back(text); }
  void saveDialog(const SaveDialogRequest& request,
                  std::function<void(std::optional<fs::path>)> done) override {
    dialogs.push_back(request);
    done(dialogAnswer);
  }
  void openDialog(const OpenDialogRequest& request,
                  std::function<void(std::vector<fs::path>)> done) override {
    openDialogs.push_back(request);
    done(openAnswer);
  }
  void folderDialog(const FolderDialogRequest& request,
                    std::function<void(std::optional<fs::path>)> done) override {
    folderDialogs.push_back(request);
    done(folderAnswer);
  }
  void openUri(std::string_view uri) override { opened.emplace_back(uri); }
  void openFile(const fs::path& file) override { openedFiles.push_back(file); }
  void showItem(const fs::path& file) override { shown.push_back(file); }
  void openFolder(const fs::path& folder) override { openedFolders.push_back(folder); }
  void launch(const std::vector<std::string>& argv) override { launched.push_back(argv); }

  UserFolders folders;
  unsigned dpiValue = 96;
  std::optional<fs::path> dialogAnswer;
  std::vector<fs::path> openAnswer;  // the files the open dialog gives; none is a cancel
  std::vector<OpenDialogRequest> openDialogs;
  std::optional<fs::path> folderAnswer;  // the folder the folder dialog gives; none is a cancel
  std::vector<FolderDialogRequest> folderDialogs;
  std::vector<fs::path> openedFiles;
  std::vector<std::string> messages, opened;
  std::vector<SaveDialogRequest> dialogs;
  std::vector<fs::path> shown, openedFolders;
  std::vector<std::vector<std::string>> launched;
};

}  // namespace tmr::testing
