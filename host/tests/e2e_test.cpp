// The real GTK/WebKit embedding layer on a small page that exercises the bridge end to end:
// tmrPost before page scripts, the bridge globals, links and window.open, a save with its
// callback, and a reload that receives the last saved document.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include "core/base/json.hpp"
#include "core/startup/startup.hpp"
#include "core/store/record_store.hpp"
#include "embedded.hpp"
#include "fake_platform.hpp"
#include "gtk/gtk_embedding.hpp"
#include "real_page.hpp"

namespace tmr::embedded {
std::string_view bridgeDemoPage();
}

namespace tmr {
namespace {

using testing::FakeServices;
using testing::slurp;
using testing::spit;
using testing::TempDir;

using Report = std::map<std::string, std::string>;

Report decodeReport(std::string_view text) {
  Report report;
  auto object = JsonObject::parse(text);
  if (!object) return report;
  for (const char* key :
       {"step", "tmrPost", "postBox", "platform", "store", "openReturns", "hash", "ok", "error"}) {
    if (auto value = object->text(key)) report[key] = std::string(*value);
  }
  return report;
}

// Lets the page's test reports reach the test and passes every other message to the host.
class TapView : public testing::ForwardingView {
 public:
  TapView(std::unique_ptr<View> inner, std::vector<Report>& reports)
      : ForwardingView(std::move(inner)), reports_(reports) {}
  void bind(std::string name, std::function<void(std::string_view)> handler) override {
    inner_->bind(std::move(name), [this, handler](std::string_view text) {
      Report report = decodeReport(text);
      if (report.empty() || !JsonObject::parse(text)->text("op").value_or("").starts_with("test")) {
        handler(text);
        return;
      }
      reports_.push_back(report);
      if (report["step"] == "reloaded") inner_->destroy();
    });
  }
  void run() override { testing::runAtMost(*inner_, 60); }

 private:
  std::vector<Report>& reports_;
};

class TapEmbedding : public Embedding {
 public:
  explicit TapEmbedding(std::vector<Report>& reports) : real_(nullptr, {}), reports_(reports) {}
  std::unique_ptr<View> create(const WindowOptions& options) override {
    auto view = real_.create(options);
    if (!view) return nullptr;
    return std::make_unique<TapView>(std::move(view), reports_);
  }

 private:
  GtkEmbedding real_;
  std::vector<Report>& reports_;
};

TEST(EndToEnd, BridgeSaveAndReloadOnTheRealWebView) {
  TempDir dir;
  FakeServices services;
  services.folders = {dir.path() / "Documents", dir.path(), dir.path() / "share",
                      dir.path() / "bin" / "tamarino"};
  const fs::path data = dir.path() / "Documents" / "タマリノデータ";
  spit(recordsPath(data), "{\"phase\": \"start\", \"memo\": \"</script><!--\"}");

  std::vector<Report> reports;
  TapEmbedding embedding(reports);
  int status =
      runHost(embedding, services, {embedded::bridgeDemoPage(), embedded::bridgeBody()}, localNow);
  EXPECT_EQ(status, 0);

  ASSERT_EQ(reports.size(), 3u) << "the page did not finish its steps in time";
  Report start = reports[0], saved = reports[1], reloaded = reports[2];
  ASSERT_EQ(start["step"], "start");
  EXPECT_EQ(start["tmrPost"], "function");
  EXPECT_EQ(start["postBox"], "function");
  EXPECT_EQ(start["platform"], "linux");
  EXPECT_EQ(start["store"], "{\"phase\":\"start\",\"memo\":\"</script><!--\"}");
  EXPECT_EQ(start["openReturns"], "[null,null,null,null]");
  EXPECT_EQ(start["hash"], "#plan") << "a fragment link keeps its default action";
  // The host ignores the capitalised scheme sent by window.open, but the link's resolved address
  // has a lower-case scheme.
  EXPECT_EQ(services.opened,
            (std::vector<std::string>{"http://example.com/plain", "https://example.com/Path"}));

  ASSERT_EQ(saved["step"], "saved");
  EXPECT_EQ(saved["ok"], "true");
  const std::string savedText =
      "{\n \"phase\": \"saved\",\n \"memo\": \"保存テスト\",\n \"entries\": [\n  {\n   \"amount\": "
      "1200\n  }\n ]\n}";
  EXPECT_EQ(slurp(recordsPath(data)), savedText);

  ASSERT_EQ(reloaded["step"], "reloaded");
  EXPECT_EQ(reloaded["tmrPost"], "function");
  EXPECT_EQ(reloaded["store"],
            "{\"phase\":\"saved\",\"memo\":\"保存テスト\",\"entries\":[{\"amount\":1200}]}");
}

// A window of its own on a small test page with the given body.
WindowOptions pageOptions(const TempDir& dir, std::string_view body) {
  spit(dir.path() / "page.html", "<!doctype html><meta charset=utf-8>" + std::string(body));
  WindowOptions options;
  options.title = "test";
  options.width = 400;
  options.height = 300;
  options.profileFolder = dir.path() / "profile";
  options.pageUrl = "file://" + (dir.path() / "page.html").string();
  return options;
}

void runAtMost30Seconds(View& view) { testing::runAtMost(view, 30); }

TEST(EndToEnd, TasksKeepPostingOrderAndEarlyMessagesWaitForThePage) {
  TempDir dir;
  GtkEmbedding embedding(nullptr, {});
  const WindowOptions options = pageOptions(dir, "<p>x</p>");
  std::unique_ptr<View> view = embedding.create(options);
  ASSERT_TRUE(view);

  // Texts that would break a script built around them arrive unchanged, in sending order.
  const std::vector<std::string> sent = {R"({"args":["</script><!--'\u2028"]})", "日本語 \"x\"",
                                         "last"};
  std::vector<std::string> messages;
  view->bind("tmrPost", [&](std::string_view text) {
    messages.emplace_back(text);
    if (text == "last") view->destroy();
  });
  view->setDocumentScripts(
      {"window.addEventListener('tmr-message', (event) => tmrPost(event.data));"});
  // Sent before the page exists: they must reach the page, not the empty first document.
  for (const std::string& message : sent) view->send(message);
  view->navigate(options.pageUrl);

  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i) view->post([&order, i] { order.push_back(i); });
  });
  poster.join();
  runAtMost30Seconds(*view);

  EXPECT_EQ(messages, sent);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(EndToEnd, DocumentScriptsRunInTheirOrderAfterTheBindingAndBeforeThePage) {
  TempDir dir;
  GtkEmbedding embedding(nullptr, {});
  const WindowOptions options = pageOptions(dir, "<script>tmrPost(window.seen.join())</script>");
  std::unique_ptr<View> view = embedding.create(options);
  ASSERT_TRUE(view);

  std::string seen;
  view->bind("tmrPost", [&](std::string_view text) {
    seen = text;
    view->destroy();
  });
  view->setDocumentScripts({"window.seen = ['ignored'];"});
  view->setDocumentScripts({"window.seen = [typeof tmrPost];", "",
                            "var second = 'second'; window.seen.push(second);",
                            "window.seen.push(second + ' again');"});
  view->navigate(options.pageUrl);
  runAtMost30Seconds(*view);

  EXPECT_EQ(seen, "function,second,second again");
}

// The view's own web processes: children of this process named by WebKit.
std::vector<pid_t> webProcesses() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = slurp(entry.path() / "stat");
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) != 1) continue;
    if (ppid == ::getpid() && comm.starts_with("WebKitWebProces")) {
      found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return found;
}

TEST(EndToEnd, AKilledWebProcessLoadsThePageAgain) {
  TempDir dir;
  GtkEmbedding embedding(nullptr, {});
  const WindowOptions options = pageOptions(dir, "<script>tmrPost('loaded')</script>");
  std::unique_ptr<View> view = embedding.create(options);
  ASSERT_TRUE(view);

  int loads = 0;
  std::size_t killed = 0;
  view->bind("tmrPost", [&](std::string_view) {
    if (++loads == 2) {
      view->destroy();
      return;
    }
    for (pid_t pid : webProcesses()) killed += ::kill(pid, SIGKILL) == 0;
  });
  view->setDocumentScripts({});
  view->navigate(options.pageUrl);
  runAtMost30Seconds(*view);

  EXPECT_GE(killed, 1u);
  EXPECT_EQ(loads, 2) << "the page did not come back after its web process was killed";
}

}  // namespace
}  // namespace tmr

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("host_e2e_tests: no display; run under xvfb-run\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}
