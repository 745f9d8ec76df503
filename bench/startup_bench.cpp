// Start-up as the user waits for it: from process start to the judgement screen drawn with the
// user's figures, (a) with an empty store and (b) with a records.json of 30,000 entries over ten
// years. Each start is a child process of this program that runs the host as the executable does,
// on the real window, view and page; a script added after the bridge scripts reports when the
// figures are on screen. Needs a display (make bench-host starts Xvfb when there is none).
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/startup/startup.hpp"
#include "embedded.hpp"
#include "gtk/gtk_embedding.hpp"
#include "gtk/gtk_services.hpp"

namespace fs = std::filesystem;
using namespace tmr;

namespace {

// Wall-clock milliseconds since 1970, as the page's performance.timeOrigin + performance.now()
// gives them, so that the child's, the parent's and the page's moments line up.
double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Runs in the page after the bridge scripts, so once the stored document has been parsed. It looks
// at every frame until the judgement screen holds its income figure, then waits one frame more, so
// that the frame with the figures has been drawn, and reports what it shows and when.
constexpr std::string_view kWatcher = R"(
;(function () {
  var now = function () { return String(performance.timeOrigin + performance.now()); };
  var scriptAt = now();
  function look() {
    var income = document.getElementById("fIncome");
    if (!income || !income.textContent) return requestAnimationFrame(look);
    var figuresAt = now();
    requestAnimationFrame(function () {
      var demo = document.getElementById("demoNotice");
      window.tmrPost(JSON.stringify({ op: "bench-drawn", income: income.textContent,
                                      sample: String(!!demo && !demo.hidden),
                                      script: scriptAt, figures: figuresAt }));
    });
  }
  requestAnimationFrame(look);
})();
)";

// The host's view with the watcher added and its report taken out of the bridge. It also notes
// when the records were read: the host binds tmrPost just before it reads records.json and sets
// the document scripts just after. The child prints the moments on one line.
class WatchedView : public View {
 public:
  explicit WatchedView(std::unique_ptr<View> inner) : inner_(std::move(inner)) {}
  void setMinimumSize(int w, int h) override { inner_->setMinimumSize(w, h); }
  void bind(std::string name, std::function<void(std::string_view)> handler) override {
    inner_->bind(std::move(name), [this, handler](std::string_view text) {
      std::optional<JsonObject> message = JsonObject::parse(text);
      if (!message || message->text("op") != "bench-drawn") return handler(text);
      auto field = [&](std::string_view key) {
        return std::string(message->text(key).value_or(""));
      };
      std::printf("%.3f %.3f %s %s %.3f %s %s\n", boundAt_, readAt_, field("script").c_str(),
                  field("figures").c_str(), nowMs(), field("sample").c_str(),
                  field("income").c_str());
      std::fflush(stdout);
      inner_->destroy();
    });
    boundAt_ = nowMs();
  }
  void setDocumentScripts(std::vector<std::string> scripts) override {
    if (readAt_ == 0) readAt_ = nowMs();
    scripts.emplace_back(kWatcher);
    inner_->setDocumentScripts(std::move(scripts));
  }
  void navigate(std::string url) override { inner_->navigate(std::move(url)); }
  void run() override {
    // Generous: on a busy machine a start takes tens of seconds.
    guint timeout = g_timeout_add_seconds(
        180,
        +[](gpointer self) {
          static_cast<WatchedView*>(self)->inner_->destroy();
          return G_SOURCE_REMOVE;
        },
        this);
    inner_->run();
    g_source_remove(timeout);
  }
  void post(std::function<void()> task) override { inner_->post(std::move(task)); }
  void send(std::string message) override { inner_->send(std::move(message)); }
  void* windowHandle() override { return inner_->windowHandle(); }
  void destroy() override { inner_->destroy(); }

 private:
  std::unique_ptr<View> inner_;
  double boundAt_ = 0;
  double readAt_ = 0;
};

class WatchedEmbedding : public Embedding {
 public:
  explicit WatchedEmbedding(Embedding& inner) : inner_(inner) {}
  std::unique_ptr<View> create(const WindowOptions& options) override {
    std::unique_ptr<View> view = inner_.create(options);
    return view ? std::make_unique<WatchedView>(std::move(view)) : nullptr;
  }

 private:
  Embedding& inner_;
};

// The executable's start-up with the watched view; the application id is the bench's own, so a
// running copy of the app is left alone.
int runChild() {
  g_set_prgname("tamarino");
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  g_set_application_name("タマリノ");
  GtkApplication* app =
      gtk_application_new("jp.tamarino.TamarinoStartupBench", G_APPLICATION_DEFAULT_FLAGS);
  g_application_register(G_APPLICATION(app), nullptr, nullptr);
  namespace embedded = tmr::embedded;
  GtkServices services;
  GtkEmbedding gtkEmbedding(app, {embedded::icon16(), embedded::icon32(), embedded::icon48(),
                                  embedded::icon64(), embedded::icon256()});
  WatchedEmbedding embedding(gtkEmbedding);
  return runHost(embedding, services, {embedded::page(), embedded::bridgeBody()}, localNow);
}

// A store document as the page writes it (one-space indentation), with `count` entries spread over
// the ten years up to `lastYear`. `income` gets the sum of the incomes of `lastYear`.
std::string storeDocument(int count, int lastYear, long long& income) {
  static const char* const kSources[] = {"ゲーム販売", "note", "アフィリエイト", "投げ銭"};
  static const char* const kMemos[] = {"打ち合わせの交通費 \\\"東京\\\" 往復", "素材の購入",
                                       "月の売上（明細は別紙）", "書籍・資料"};
  std::string doc =
      "{\n \"app\": \"tamarino\",\n \"version\": 2,\n \"savedAt\": \"2026-12-01T09:00:00.000Z\",\n"
      " \"entries\": [";
  income = 0;
  char line[1024];
  for (int i = 0; i < count; ++i) {
    const int year = lastYear - 9 + i % 10;
    const bool isIncome = i % 3 == 0;
    const int amount = 500 + (i * 7919) % 60000;
    if (isIncome && year == lastYear) income += amount;
    std::snprintf(line, sizeof line,
                  "%s\n  {\n   \"id\": \"e%08x\",\n   \"date\": \"%d-%02d-%02d\",\n"
                  "   \"kind\": \"%s\",\n   \"source\": \"%s\",\n   \"memo\": \"%s\",\n"
                  "   \"currency\": \"JPY\",\n   \"foreign\": null,\n   \"fx\": null,\n"
                  "   \"amount\": %d,\n   \"ratio\": %d,\n   \"withholding\": 0,\n"
                  "   \"evidence\": \"領収書（紙）\",\n"
                  "   \"updatedAt\": \"%d-%02d-%02dT12:00:00.000Z\"\n  }",
                  i ? "," : "", 0x10000000u + static_cast<unsigned>(i), year, 1 + i % 12,
                  1 + i % 28, isIncome ? "income" : "expense", kSources[i % 4], kMemos[i % 4],
                  amount, isIncome ? 100 : 50 + i % 51, year, 1 + i % 12, 1 + i % 28);
    doc += line;
  }
  doc +=
      "\n ],\n \"settings\": {\n  \"q\": {\n   \"yearEnd\": true,\n   \"multiSal\": false,\n"
      "   \"otherFiling\": false,\n   \"furusato\": false,\n   \"itch\": false\n  },\n"
      "  \"done\": {},\n  \"city\": \"\",\n  \"years\": {},\n  \"srcType\": {},\n"
      "  \"plan\": {\n   \"salary\": null,\n   \"softCost\": 0,\n   \"proj\": {},\n"
      "   \"eval\": {}\n  },\n  \"custom\": {\n   \"income\": [],\n   \"expense\": [],\n"
      "   \"accounts\": [],\n   \"acctMap\": {}\n  }\n }\n}";
  return doc;
}

// A user's own home for the child: documents, data and cache folders under it.
fs::path makeHome(const fs::path& root, const char* name) {
  const fs::path home = root / name;
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Documents");
  FILE* dirs = std::fopen((home / ".config" / "user-dirs.dirs").c_str(), "w");
  std::fputs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", dirs);
  std::fclose(dirs);
  return home;
}

// The steps of one start, each in milliseconds from where the one before ended.
constexpr const char* kSteps[] = {
    "process, window and view up to reading records.json",
    "reading and checking records.json (and the bridge scripts)",
    "page load up to its first script, the store parsed",
    "page start-up up to the figures in the screen",
    "the frame with the figures drawn",
};
constexpr int kStepCount = 5;

struct Start {
  double steps[kStepCount] = {};
  double total = 0;
  bool sample = false;
  std::string income;
};

// One start of the child in `home`; nothing when it reported no drawn screen.
std::optional<Start> startOnce(const fs::path& home) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const double startedAt = nowMs();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::execl("/proc/self/exe", "host_startup_bench", "--child", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  double at[kStepCount] = {};
  char sample[8] = "", income[128] = "";
  if (std::sscanf(report.c_str(), "%lf %lf %lf %lf %lf %7s %127s", &at[0], &at[1], &at[2], &at[3],
                  &at[4], sample, income) != 7) {
    std::fprintf(stderr, "no drawn screen reported: %s\n", report.c_str());
    return std::nullopt;
  }
  Start start{{}, at[kStepCount - 1] - startedAt, std::string(sample) == "true", income};
  for (int i = 0; i < kStepCount; ++i) start.steps[i] = at[i] - (i ? at[i - 1] : startedAt);
  return start;
}

std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return runChild();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  long long income = 0;
  const std::string doc = storeDocument(30000, localNow().year, income);
  if (!isJsonText(doc)) return 1;
  std::string pattern = (fs::temp_directory_path() / "tamarino-startup-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  const fs::path emptyHome = makeHome(root, "empty");
  const fs::path fullHome = makeHome(root, "full");
  const fs::path data = fullHome / "Documents" / "タマリノデータ";
  fs::create_directories(data);
  if (FILE* records = std::fopen((data / "records.json").c_str(), "wb")) {
    std::fwrite(doc.data(), 1, doc.size(), records);
    std::fclose(records);
  }

  // One start each first, unmeasured: it creates the web view's profile and warms the caches.
  std::vector<Start> empty, full;
  bool fine = true;
  for (int i = -1; i < runs && fine; ++i) {
    std::optional<Start> a = startOnce(emptyHome);
    std::optional<Start> b = startOnce(fullHome);
    fine = a && b && a->sample && !b->sample && digitsOf(b->income) == std::to_string(income);
    if (!fine) {
      std::fprintf(stderr, "unexpected screen: empty store %s, records %s (expected %lld yen)\n",
                   a ? (a->sample ? "sample figures" : "user's figures") : "not drawn",
                   b ? b->income.c_str() : "not drawn", income);
    } else if (i >= 0) {
      empty.push_back(*a);
      full.push_back(*b);
    }
  }
  fs::remove_all(root);
  if (!fine) return 1;

  auto medianOf = [](const std::vector<Start>& starts, auto value) {
    std::vector<double> values;
    for (const Start& s : starts) values.push_back(value(s));
    return median(values);
  };
  std::printf("records.json: 30,000 entries over ten years, %.1f MB; medians of %d starts each\n",
              doc.size() / 1048576.0, runs);
  std::printf("%-60s %9s %9s\n", "", "(a) empty", "(b) full");
  for (int i = 0; i < kStepCount; ++i) {
    std::printf("%-60s %6.0f ms %6.0f ms\n", kSteps[i],
                medianOf(empty, [i](const Start& s) { return s.steps[i]; }),
                medianOf(full, [i](const Start& s) { return s.steps[i]; }));
  }
  const double a = medianOf(empty, [](const Start& s) { return s.total; });
  const double b = medianOf(full, [](const Start& s) { return s.total; });
  const double read = medianOf(full, [](const Start& s) { return s.steps[1]; });
  std::printf("%-60s %6.0f ms %6.0f ms\n", "start to judgement screen drawn", a, b);
  std::printf(
      "(b) / (a) = %.2f (goal <= 1.5); reading and checking / (b) = %.1f %% (goal <= 5 %%)\n",
      b / a, 100 * read / b);
  return 0;
}
