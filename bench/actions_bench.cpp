// Every user action in the engine Linux users have: the real built page in the real GTK/WebKit
// view, started through the host's start-up in scratch folders (host/tests/real_page.hpp), with a
// light store (30 entries in the year, 300 over ten years) and a heavy one (3,000 and 30,000) as
// records.json. The stores, the steps (bench/action_steps.js) and the first-frame watcher are the
// Chromium run's (bench/actions.mjs), so the two tables read alike. Here each save goes through the
// real host, which handles it on the window thread: the bench times that handler and the task it
// posts, notes when the window paints after each change, and takes turns: each start has one
// round of actions with the host's save and one with every save answered at once and nothing
// written, to show what the host's save adds to what the user waits for. Each run is one start of
// the app per store, the stores taking turns; start-up is timed at each. Needs a display.
//
//   node bench/actions.mjs --write build/bench/actions
//   xvfb-run -a build/host/host_actions_bench build/bench/actions [runs]
// or both engines at once: make bench-actions
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/context/callback.hpp"
#include "real_page.hpp"

namespace fs = std::filesystem;
using namespace tmr;
using tmr::testing::RealPage;

namespace {

// Wall-clock milliseconds, as the page's performance.timeOrigin + performance.now() gives them.
double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What the host did with the page's saves during one start, and when the window painted.
struct HostWatch {
  bool answerAtOnce = false;                 // as the page last asked
  std::vector<bool> answered;                // each save: answered at once, not handled
  std::vector<double> arrivedAt, handlerMs;  // the save handler, on the window thread
  std::vector<double> scriptsMs;             // its posted task: the document scripts replaced
  std::vector<double> paints;                // the window's frames, after painting
  std::vector<double> messages;              // each message's signal on the window thread
};

constexpr std::string_view kSavePrefix = R"({"op":"save")";
constexpr std::string_view kAnswerPrefix = R"({"op":"bench-answer")";

// The view the host talks to: adds the first-frame watcher at document start, times the host's
// save handler and notes the window's paints: the page's frame reaches the screen only when the
// window thread paints it. While the page asks for it, a save is answered as saved without being
// written.
class WatchedView : public testing::ForwardingView {
 public:
  WatchedView(std::unique_ptr<View> inner, std::string watcher, HostWatch& saves)
      : ForwardingView(std::move(inner)), watcher_(std::move(watcher)), saves_(saves) {
    // The clock goes with the window, before the saves' owner.
    if (GdkFrameClock* clock =
            gtk_widget_get_frame_clock(static_cast<GtkWidget*>(windowHandle()))) {
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer paints) {
                         static_cast<std::vector<double>*>(paints)->push_back(nowMs());
                       }),
                       &saves_.paints);
    }
    // A hook runs as the signal starts, before the host's own handler takes the text out.
    messageSignal_ = g_signal_lookup("script-message-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
    hook_ = g_signal_add_emission_hook(
        messageSignal_, 0,
        +[](GSignalInvocationHint*, guint, const GValue*, gpointer messages) -> gboolean {
          static_cast<std::vector<double>*>(messages)->push_back(nowMs());
          return TRUE;
        },
        &saves_.messages, nullptr);
  }
  ~WatchedView() override { g_signal_remove_emission_hook(messageSignal_, hook_); }
  void bind(std::string name, std::function<void(std::string_view)> handler) override {
    inner_->bind(std::move(name), [this, handler](std::string_view text) {
      if (text.starts_with(kAnswerPrefix)) {
        saves_.answerAtOnce = text.find("true") != std::string_view::npos;
        return;
      }
      if (!text.starts_with(kSavePrefix)) return handler(text);
      const double at = nowMs();
      if (saves_.answerAtOnce) {
        // Held as a hold, so the next save may still name its parts; nothing written.
        handler(std::string(R"({"op":"hold")") + std::string(text.substr(kSavePrefix.size())));
        post([this] { send(callbackMessage(Callback::saved, "true")); });
      } else {
        handler(text);
      }
      saves_.answered.push_back(saves_.answerAtOnce);
      saves_.arrivedAt.push_back(at);
      saves_.handlerMs.push_back(nowMs() - at);
    });
  }
  void setDocumentScripts(std::vector<std::string> scripts) override {
    scripts.push_back(watcher_);
    const double at = nowMs();
    inner_->setDocumentScripts(std::move(scripts));
    // The start-up sets them once; every later call is a save's.
    if (started_) saves_.scriptsMs.push_back(nowMs() - at);
    started_ = true;
  }

 private:
  std::string watcher_;
  HostWatch& saves_;
  bool started_ = false;
  guint messageSignal_ = 0;
  gulong hook_ = 0;
};

// Lines of "name\tvalue" (the page's reports) in their order.
std::vector<std::pair<std::string, std::string>> rows(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

// Pads to `width` characters (not bytes), as the Chromium table's padEnd does.
std::string padded(const std::string& text, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return text + std::string(chars < width ? width - chars : 0, ' ');
}

// Each start: the first frame's moment (page time, wall time), then the steps on the year 2026
// with the page's own transport, one round with the host's save and one with every save answered
// at once (which goes first takes turns); the moments of each save's post and of its answer; on
// the LAST start the elements on each tab. It ends on the judgement, where the next start opens.
constexpr std::string_view kStartScript = R"js(
while (window.__firstFrame === undefined) await new Promise((r) => setTimeout(r, 20));
const first = window.__firstFrame + '\t' + (performance.timeOrigin + window.__firstFrame);
const wall = () => performance.timeOrigin + performance.now();
const yearSelect = document.getElementById('year');
yearSelect.value = '2026';
yearSelect.dispatchEvent(new Event('change', { bubbles: true }));
await after();
const posts = [];
const answers = [];
const binding = window.tmrPost;
let holds = 0;
let lastHold = 0;
window.tmrPost = (text) => {
  const t0 = wall();
  binding(text);
  if (text.startsWith('{"op":"save"')) posts.push([t0, wall() - t0]);
  if (text.startsWith('{"op":"hold"')) [holds, lastHold] = [holds + 1, wall()];
};
// A user reads the first screen before the first change, and the page meanwhile hands the host
// the document's parts: the rounds start once that is done (no hold for half a second).
while (!holds || wall() - lastHold < 500) await new Promise((r) => setTimeout(r, 50));
const saved = window.__nativeSaved;
window.__nativeSaved = (...args) => {
  answers.push(wall());
  return saved(...args);
};
const moments = [[], []];
for (const answered of ANSWERED_FIRST ? [1, 0] : [0, 1]) {
  tmrPost(JSON.stringify({ op: 'bench-answer', value: String(!!answered) }));
  await runActions(1, '2025', moments[answered]);
}
const elements = LAST ? await countElements() : {};
tabButton('judge').click();
await after();
const lines = (m) => m.map(([k, at, ms]) => k + '\t' + at + '\t' + ms).join('\n');
report('first', first);
report('moments', lines(moments[0]));
report('answered', lines(moments[1]));
report('elements', Object.entries(elements).map(([k, n]) => k + '\t' + n).join('\n'));
report('saves', posts.map(([at, ms], i) => at + '\t' + ms + '\t' + (answers[i] ?? '')).join('\n'));
report('done', '');
)js";

// Before the first measured start: the web view's profile made, the caches warm.
constexpr std::string_view kWarmUpScript = R"js(
while (window.__firstFrame === undefined) await new Promise((r) => setTimeout(r, 20));
report('done', '');
)js";

using Samples = std::map<std::string, std::vector<double>>;

struct Figures {
  std::vector<std::string> order;  // the actions in the page's order
  // Each action's ms: with the host's save, with saves answered at once; and each from its input
  // event to the window's first paint after the page's frame.
  Samples actions, answered, screenMs, answeredScreenMs;
  std::vector<std::pair<std::string, std::string>> elements;
  std::vector<double> startup, fromHost;
  // The saves the host handled, step by step.
  std::vector<double> changeMs, postMs, transportMs, textMs, handlerMs, scriptsMs, answerMs,
      roundTripMs;
};

struct Files {
  std::string steps, watcher;
};

// Adds the moments of one round (action, input event's wall time, ms) to the action's samples and
// to those on screen.
void addRound(const std::string& report, const std::vector<double>& paints, Samples& actions,
              Samples& screen, std::vector<std::string>* order) {
  for (auto& [name, times] : rows(report)) {
    double at = 0, ms = 0;
    if (std::sscanf(times.c_str(), "%lf\t%lf", &at, &ms) != 2) continue;
    if (order && !actions.contains(name)) order->push_back(name);
    actions[name].push_back(ms);
    auto paint = std::lower_bound(paints.begin(), paints.end(), at + ms);
    if (paint != paints.end()) screen[name].push_back(*paint - at);
  }
}

// One start of the app on the store's folders (kStartScript), its figures added to `f`. False when
// the page did not finish.
bool startOnce(RealPage& app, const Files& files, const std::string& script, Figures& f) {
  HostWatch host;
  const double before = nowMs();
  auto run = app.start(files.steps + "\n" + script, "done", 1800,
                       [&](std::unique_ptr<View> view) -> std::unique_ptr<View> {
                         return std::make_unique<WatchedView>(std::move(view), files.watcher, host);
                       });
  if (!run.finished) {
    std::fprintf(stderr, "the page did not finish; its errors:\n%s\n", run.errors.c_str());
    return false;
  }
  if (!run.reports.contains("first")) return true;  // the warm-up
  double pageMs = 0, wallAt = 0;
  if (std::sscanf(run.reports["first"].c_str(), "%lf\t%lf", &pageMs, &wallAt) != 2) return false;
  f.startup.push_back(pageMs);
  f.fromHost.push_back(wallAt - before);
  addRound(run.reports["moments"], host.paints, f.actions, f.screenMs, &f.order);
  addRound(run.reports["answered"], host.paints, f.answered, f.answeredScreenMs, nullptr);
  if (auto elements = rows(run.reports["elements"]); !elements.empty()) f.elements = elements;
  // The input events of the changes the host saved, to find each save's own.
  std::vector<double> changes;
  for (auto& [name, times] : rows(run.reports["moments"])) {
    if (name == "add entry" || name == "save edit" || name == "delete (2nd click)") {
      changes.push_back(std::atof(times.c_str()));
    }
  }
  std::sort(changes.begin(), changes.end());
  f.scriptsMs.insert(f.scriptsMs.end(), host.scriptsMs.begin(), host.scriptsMs.end());
  // The page's saves and the host's, in the same order; those the host handled.
  const auto saves = rows(run.reports["saves"]);
  for (std::size_t i = 0; i < saves.size() && i < host.arrivedAt.size(); ++i) {
    if (host.answered[i]) continue;
    double post = 0, postMs = 0, answer = 0;
    if (std::sscanf(saves[i].first.c_str(), "%lf", &post) != 1) continue;
    if (std::sscanf(saves[i].second.c_str(), "%lf\t%lf", &postMs, &answer) != 2) continue;
    const double arrived = host.arrivedAt[i];
    auto signal = std::upper_bound(host.messages.begin(), host.messages.end(), arrived);
    if (signal == host.messages.begin()) continue;
    --signal;
    auto change = std::upper_bound(changes.begin(), changes.end(), post);
    if (change != changes.begin()) f.changeMs.push_back(post - *std::prev(change));
    f.postMs.push_back(postMs);
    f.transportMs.push_back(*signal - post);
    f.textMs.push_back(arrived - *signal);
    f.handlerMs.push_back(host.handlerMs[i]);
    f.answerMs.push_back(answer - arrived - host.handlerMs[i]);
    f.roundTripMs.push_back(answer - post);
  }
  return true;
}

void line(const std::string& name, double light, double heavy) {
  std::printf("%s %9.1f %10.1f %13.2f\n", padded(name, 28).c_str(), light, heavy, heavy / light);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: host_actions_bench DIR [runs]   (node bench/actions.mjs --write DIR)\n",
               stderr);
    return 2;
  }
  const fs::path dir = argv[1];
  const Files files{testing::slurp(dir / "steps.js"), testing::slurp(dir / "watcher.js")};
  const std::string light = testing::slurp(dir / "light.json");
  const std::string heavy = testing::slurp(dir / "heavy.json");
  if (files.steps.empty() || files.watcher.empty() || light.empty() || heavy.empty()) {
    std::fprintf(stderr, "no bench files in %s (node bench/actions.mjs --write %s)\n", argv[1],
                 argv[1]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("host_actions_bench: no display; run under xvfb-run\n", stderr);
    return 1;
  }
  // The two stores take turns start by start, so that other work on a shared machine slows
  // both alike.
  RealPage apps[2];
  Figures figures[2];
  const std::string* records[2] = {&light, &heavy};
  for (int s = 0; s < 2; ++s) {
    testing::spit(apps[s].dataFolder() / "records.json", *records[s]);
    if (!startOnce(apps[s], files, std::string(kWarmUpScript), figures[s])) return 1;
  }
  for (int r = 0; r < runs; ++r) {
    const std::string script = "const ANSWERED_FIRST = " + std::string(r % 2 ? "true" : "false") +
                               ";\nconst LAST = " + (r == runs - 1 ? "true" : "false") + ";\n" +
                               std::string(kStartScript);
    for (int s = 0; s < 2; ++s) {
      if (!startOnce(apps[s], files, script, figures[s])) return 1;
    }
  }
  const Figures& l = figures[0];
  const Figures& h = figures[1];
  auto of = [](const Samples& samples, const std::string& name) {
    auto it = samples.find(name);
    return it == samples.end() ? 0.0 : median(it->second);
  };

  std::printf(
      "actions in WebKitGTK %u.%u.%u through the host, median of %d: light %.1f MB records.json "
      "(30 entries in 2026), heavy %.1f MB (3,000 in 2026)\n",
      webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(), runs,
      light.size() / 1048576.0, heavy.size() / 1048576.0);
  std::printf("action                        light ms   heavy ms   heavy/light\n");
  line("start-up to first screen", median(l.startup), median(h.startup));
  double largest = median(h.startup) / median(l.startup);
  for (const std::string& name : h.order) {
    const double ms = of(h.actions, name);
    if (!l.actions.contains(name)) {
      // The filing guide's tab shows only where a return is needed: with the heavy store alone.
      std::printf("%s %9s %10.1f\n", padded(name, 28).c_str(), "—", ms);
      continue;
    }
    line(name, of(l.actions, name), ms);
    largest = std::max(largest, ms / of(l.actions, name));
  }
  std::printf("largest heavy/light %.2f (goal at most 1.5)\n", largest);
  std::printf(
      "start-up from the host's start (view, records.json read) to the first screen: "
      "light %.0f ms, heavy %.0f ms\n",
      median(l.fromHost), median(h.fromHost));

  std::printf(
      "\nthe save through the host, median over the %zu saves of the adds, edits and "
      "deletes    light ms   heavy ms\n",
      h.postMs.size());
  auto saveLine = [](const char* name, const std::vector<double>& light,
                     const std::vector<double>& heavy) {
    std::printf("%-80s %9.1f %10.1f\n", name, median(light), median(heavy));
  };
  saveLine("page: input event to the save posted (the change and the save's text)", l.changeMs,
           h.changeMs);
  saveLine("page: handing the message to the host (the tmrPost call)", l.postMs, h.postMs);
  saveLine("post to the message's signal on the window thread (transport, decoding)", l.transportMs,
           h.transportMs);
  saveLine("host: the message's text taken out (jsc_value_to_string, window thread)", l.textMs,
           h.textMs);
  saveLine("host: the save handler on the window thread (parse, parts put together, queued)",
           l.handlerMs, h.handlerMs);
  saveLine("host: its posted task, the document scripts replaced (window thread)", l.scriptsMs,
           h.scriptsMs);
  saveLine("handler's end to the page hearing __nativeSaved (the write, on the save queue)",
           l.answerMs, h.answerMs);
  saveLine("post to the page hearing __nativeSaved (round trip)", l.roundTripMs, h.roundTripMs);

  std::printf(
      "\nadding, editing and deleting: to the frame after it in the page, and to the window's "
      "first paint after that frame (on screen);\nwith the host's save, and in the rounds between "
      "with every save answered at once by the bench, nothing written\n%s %9s %9s %9s %9s %9s "
      "%9s %9s %9s\n",
      padded("action (ms)", 28).c_str(), "light", "on scr.", "answered", "on scr.", "heavy",
      "on scr.", "answered", "on scr.");
  for (const char* name : {"add entry", "save edit", "delete (2nd click)"}) {
    std::printf("%s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", padded(name, 28).c_str(),
                of(l.actions, name), of(l.screenMs, name), of(l.answered, name),
                of(l.answeredScreenMs, name), of(h.actions, name), of(h.screenMs, name),
                of(h.answered, name), of(h.answeredScreenMs, name));
  }

  std::printf("\nelements in the page, heavy store:");
  const char* sep = " ";
  for (const auto& [tab, n] : h.elements) {
    std::printf("%s%s %s", sep, tab.c_str(), n.c_str());
    sep = ", ";
  }
  std::printf(" (goal at most 5,000)\n");
  return 0;
}
