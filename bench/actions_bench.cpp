// Every user action in the engine Linux users have: the real built page in the real GTK/WebKit
// view, started through the host's start-up in scratch folders (host/tests/real_page.hpp), with a
// light store (30 entries in the year, 300 over ten years) and a heavy one (3,000 and 30,000) as
// records.json. The stores, the steps (bench/action_steps.js) and the first-frame watcher are the
// Chromium run's (bench/actions.mjs), so the two tables read alike. Here each save goes through the
// real host, which handles it on the window thread: the bench times that handler and the task it
// posts, notes when the window paints after each change, and takes turns: every other round of
// actions has each save answered at once and nothing written, to show what the host's save adds
// to what the user waits for. Needs a display.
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
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/callback.hpp"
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
// handled.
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

// Runs once the page's start-up is done: reports the first frame's moment (page time, wall time).
constexpr std::string_view kStartupScript = R"js(
while (window.__firstFrame === undefined) await new Promise((r) => setTimeout(r, 20));
report('first', window.__firstFrame + '\t' + (performance.timeOrigin + window.__firstFrame));
)js";

// The steps on the year 2026 with the page's own transport, in rounds that take turns: the host's
// save, then every save answered at once; the moments of each save's post and of its answer; the
// page's serialising of a save (as lsSave and the bridge do, of the document read at start); the
// elements on each tab.
constexpr std::string_view kActionsScript = R"js(
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const wall = () => performance.timeOrigin + performance.now();
const yearSelect = document.getElementById('year');
yearSelect.value = '2026';
yearSelect.dispatchEvent(new Event('change', { bubbles: true }));
await after();
const posts = [];
const answers = [];
const binding = window.tmrPost;
window.tmrPost = (text) => {
  const t0 = wall();
  binding(text);
  if (text.startsWith('{"op":"save"')) posts.push([t0, wall() - t0]);
};
const saved = window.__nativeSaved;
window.__nativeSaved = (...args) => {
  answers.push(wall());
  return saved(...args);
};
const moments = [[], []];
const times = [{}, {}];
for (let r = 0; r < 2 * RUNS; r++) {
  const answered = r % 2;
  tmrPost(JSON.stringify({ op: 'bench-answer', value: String(!!answered) }));
  const round = await runActions(1, '2025', moments[answered]);
  for (const [k, v] of Object.entries(round)) (times[answered][k] ||= []).push(...v);
}
const medians = (t) => Object.entries(t).map(([k, v]) => k + '\t' + median(v)).join('\n');
const momentLines = (m) => m.map(([k, at, ms]) => k + '\t' + at + '\t' + ms).join('\n');
const serial = [];
for (let r = 0; r < RUNS; r++) {
  const t0 = performance.now();
  JSON.stringify({ op: 'save', data: JSON.stringify(window.__STORE__, null, 1) });
  serial.push(performance.now() - t0);
}
const elements = await countElements();
report('actions', medians(times[0]));
report('answered', medians(times[1]));
report('elements', Object.entries(elements).map(([k, n]) => k + '\t' + n).join('\n'));
report('saves', posts.map(([at, ms], i) => at + '\t' + ms + '\t' + (answers[i] ?? '')).join('\n'));
report('serial', 'median\t' + median(serial));
report('moments', momentLines(moments[0]));
report('answered moments', momentLines(moments[1]));
report('done', '');
)js";

using Medians = std::vector<std::pair<std::string, double>>;

struct Figures {
  Medians actions, answered;  // in the page's order: the host's save, saves answered at once
  std::vector<std::pair<std::string, std::string>> elements;
  double startupMs = 0, fromHostMs = 0, serialMs = 0;
  std::vector<double> postMs, transportMs, textMs, answerMs, roundTripMs;
  // From each action's input event to the window's first paint after the page's frame; with the
  // host's save and with saves answered at once.
  std::map<std::string, std::vector<double>> screenMs, answeredScreenMs;
  HostWatch host;
};

struct Files {
  std::string steps, watcher;
};

Medians medians(const std::string& report) {
  Medians out;
  for (auto& [name, ms] : rows(report)) out.emplace_back(name, std::atof(ms.c_str()));
  return out;
}

// For each action in `report` (name, input event's wall time, ms), from its input event to the
// first of the window's paints after the page's frame.
std::map<std::string, std::vector<double>> onScreen(const std::string& report,
                                                    const std::vector<double>& paints) {
  std::map<std::string, std::vector<double>> out;
  for (auto& [name, times] : rows(report)) {
    double at = 0, ms = 0;
    if (std::sscanf(times.c_str(), "%lf\t%lf", &at, &ms) != 2) continue;
    auto paint = std::lower_bound(paints.begin(), paints.end(), at + ms);
    if (paint != paints.end()) out[name].push_back(*paint - at);
  }
  return out;
}

// One store: one unmeasured start, `runs` starts to the first frame, then one start with the
// actions in 2 × `runs` rounds. Nothing when the page did not finish.
std::optional<Figures> measure(const Files& files, const std::string& records, int runs) {
  RealPage app;
  testing::spit(app.dataFolder() / "records.json", records);
  Figures f;
  auto wrap = [&](HostWatch& saves) {
    return [&files, &saves](std::unique_ptr<View> view) -> std::unique_ptr<View> {
      return std::make_unique<WatchedView>(std::move(view), files.watcher, saves);
    };
  };
  std::vector<double> startup, fromHost;
  for (int i = -1; i < runs; ++i) {
    HostWatch none;
    const double before = nowMs();
    auto run = app.start(std::string(kStartupScript), "first", 180, wrap(none));
    if (!run.finished) {
      std::fprintf(stderr, "no first frame; page errors:\n%s\n", run.errors.c_str());
      return std::nullopt;
    }
    double pageMs = 0, wallAt = 0;
    if (std::sscanf(run.reports["first"].c_str(), "%lf\t%lf", &pageMs, &wallAt) != 2) return {};
    if (i < 0) continue;
    startup.push_back(pageMs);
    fromHost.push_back(wallAt - before);
  }
  f.startupMs = median(startup);
  f.fromHostMs = median(fromHost);

  auto run = app.start("const RUNS = " + std::to_string(runs) + ";\n" + files.steps + "\n" +
                           std::string(kActionsScript),
                       "done", 1800, wrap(f.host));
  if (!run.finished) {
    std::fprintf(stderr, "no actions; page errors:\n%s\n", run.errors.c_str());
    return std::nullopt;
  }
  f.actions = medians(run.reports["actions"]);
  f.answered = medians(run.reports["answered"]);
  f.elements = rows(run.reports["elements"]);
  f.screenMs = onScreen(run.reports["moments"], f.host.paints);
  f.answeredScreenMs = onScreen(run.reports["answered moments"], f.host.paints);
  f.serialMs = std::atof(rows(run.reports["serial"]).at(0).second.c_str());
  // The page's saves and the host's, in the same order; those the host handled.
  const auto saves = rows(run.reports["saves"]);
  for (std::size_t i = 0; i < saves.size() && i < f.host.arrivedAt.size(); ++i) {
    if (f.host.answered[i]) continue;
    double post = 0, postMs = 0, answer = 0;
    if (std::sscanf(saves[i].first.c_str(), "%lf", &post) != 1) continue;
    if (std::sscanf(saves[i].second.c_str(), "%lf\t%lf", &postMs, &answer) != 2) continue;
    const double arrived = f.host.arrivedAt[i];
    auto signal = std::upper_bound(f.host.messages.begin(), f.host.messages.end(), arrived);
    if (signal == f.host.messages.begin()) continue;
    --signal;
    f.postMs.push_back(postMs);
    f.transportMs.push_back(*signal - post);
    f.textMs.push_back(arrived - *signal);
    f.answerMs.push_back(answer - f.host.arrivedAt[i] - f.host.handlerMs[i]);
    f.roundTripMs.push_back(answer - post);
  }
  return f;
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
  auto l = measure(files, light, runs);
  auto h = l ? measure(files, heavy, runs) : std::nullopt;
  if (!h) return 1;

  std::printf(
      "actions in WebKitGTK %u.%u.%u through the host, median of %d: light %.1f MB records.json "
      "(30 entries in 2026), heavy %.1f MB (3,000 in 2026)\n",
      webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(), runs,
      light.size() / 1048576.0, heavy.size() / 1048576.0);
  std::printf("action                        light ms   heavy ms   heavy/light\n");
  std::map<std::string, double> lightMs(l->actions.begin(), l->actions.end());
  double largest = 0;
  line("start-up to first screen", l->startupMs, h->startupMs);
  largest = h->startupMs / l->startupMs;
  for (const auto& [name, ms] : h->actions) {
    auto it = lightMs.find(name);
    if (it == lightMs.end()) {
      // The filing guide's tab shows only where a return is needed: with the heavy store alone.
      std::printf("%s %9s %10.1f\n", padded(name, 28).c_str(), "—", ms);
      continue;
    }
    line(name, it->second, ms);
    largest = std::max(largest, ms / it->second);
  }
  std::printf("largest heavy/light %.2f (goal at most 1.5)\n", largest);
  std::printf(
      "start-up from the host's start (view, records.json read) to the first screen: "
      "light %.0f ms, heavy %.0f ms\n",
      l->fromHostMs, h->fromHostMs);

  std::printf(
      "\nthe save through the host, median over the %zu saves of the adds, edits and "
      "deletes    light ms   heavy ms\n",
      h->postMs.size());
  auto saveLine = [](const char* name, double light, double heavy) {
    std::printf("%-80s %9.1f %10.1f\n", name, light, heavy);
  };
  saveLine("page: serialising the document (JSON.stringify twice, as lsSave and the bridge)",
           l->serialMs, h->serialMs);
  saveLine("page: handing the message to the host (the tmrPost call)", median(l->postMs),
           median(h->postMs));
  saveLine("post to the message's signal on the window thread (transport, decoding)",
           median(l->transportMs), median(h->transportMs));
  saveLine("host: the message's text taken out (jsc_value_to_string, window thread)",
           median(l->textMs), median(h->textMs));
  saveLine("host: the save handler on the window thread (parse, records.json, daily copy)",
           median(l->host.handlerMs), median(h->host.handlerMs));
  saveLine("host: its posted task, the document scripts replaced (window thread)",
           median(l->host.scriptsMs), median(h->host.scriptsMs));
  saveLine("handler's end to the page hearing __nativeSaved", median(l->answerMs),
           median(h->answerMs));
  saveLine("post to the page hearing __nativeSaved (round trip)", median(l->roundTripMs),
           median(h->roundTripMs));

  std::printf(
      "\nadding, editing and deleting: to the frame after it in the page, and to the window's "
      "first paint after that frame (on screen);\nwith the host's save, and in the rounds between "
      "with every save answered at once by the bench, nothing written\n%s %9s %9s %9s %9s %9s "
      "%9s %9s %9s\n",
      padded("action (ms)", 28).c_str(), "light", "on scr.", "answered", "on scr.", "heavy",
      "on scr.", "answered", "on scr.");
  std::map<std::string, double> lightAnswered(l->answered.begin(), l->answered.end());
  std::map<std::string, double> heavyMs(h->actions.begin(), h->actions.end());
  std::map<std::string, double> heavyAnswered(h->answered.begin(), h->answered.end());
  for (const char* name : {"add entry", "save edit", "delete (2nd click)"}) {
    std::printf("%s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", padded(name, 28).c_str(),
                lightMs[name], median(l->screenMs[name]), lightAnswered[name],
                median(l->answeredScreenMs[name]), heavyMs[name], median(h->screenMs[name]),
                heavyAnswered[name], median(h->answeredScreenMs[name]));
  }

  std::printf("\nelements in the page, heavy store:");
  const char* sep = " ";
  for (const auto& [tab, n] : h->elements) {
    std::printf("%s%s %s", sep, tab.c_str(), n.c_str());
    sep = ", ";
  }
  std::printf(" (goal at most 5,000)\n");
  return 0;
}
