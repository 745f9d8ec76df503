#pragma once
// Runs the host's real start-up on the real built page in the GTK/WebKit view, with every folder
// in a scratch directory, and drives the page with a script.
//
//   RealPage app;                                  // one scratch HOME for all its runs
//   auto run = app.start(R"js( ...page script... )js", "step-name");
//
// The script runs once the page has finished its start-up (the year selector is filled). It
// reports with report('step-name', value): a report whose step equals the awaited one closes
// the window, as a user would. `run.reports` maps each step to its value (text); `run.finished`
// says whether the awaited step arrived within the time limit; `run.errors` collects script
// exceptions and page errors. Each start() is a new start of the app on the same folders, so
// records.json and the web view's storage carry over from one run to the next. A benchmark may
// wrap the view the host gets (`wrapView`) to watch what passes between the host and the page.
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/startup/startup.hpp"
#include "embedded.hpp"
#include "fake_platform.hpp"
#include "gtk/gtk_embedding.hpp"

namespace tmr::testing {

// A view that hands every call to the real one; a test's wrapper overrides only what it watches.
class ForwardingView : public View {
 public:
  explicit ForwardingView(std::unique_ptr<View> inner) : inner_(std::move(inner)) {}
  void setMinimumSize(int w, int h) override { inner_->setMinimumSize(w, h); }
  void bind(std::string name, std::function<void(std::string_view)> handler) override {
    inner_->bind(std::move(name), std::move(handler));
  }
  void setDocumentScripts(std::vector<std::string> scripts) override {
    inner_->setDocumentScripts(std::move(scripts));
  }
  void navigate(std::string url) override { inner_->navigate(std::move(url)); }
  void run() override { inner_->run(); }
  void post(std::function<void()> task) override { inner_->post(std::move(task)); }
  void send(std::string message) override { inner_->send(std::move(message)); }
  void* windowHandle() override { return inner_->windowHandle(); }
  void destroy() override { inner_->destroy(); }

 protected:
  std::unique_ptr<View> inner_;
};

// Runs the view's loop, closing the window after `seconds` if it is still open.
inline void runAtMost(View& view, int seconds) {
  guint timeout = g_timeout_add_seconds(
      static_cast<guint>(seconds),
      +[](gpointer v) {
        static_cast<View*>(v)->destroy();
        return G_SOURCE_REMOVE;
      },
      &view);
  view.run();
  g_source_remove(timeout);
}

struct PageRun {
  int status = -1;
  bool finished = false;
  std::map<std::string, std::string> reports;
  std::string errors;
};

class RealPage {
 public:
  RealPage() {
    services_.folders = {dir_.path() / "Documents", dir_.path(), dir_.path() / "share",
                         dir_.path() / "bin" / "tamarino"};
  }
  fs::path dataFolder() const { return dir_.path() / "Documents" / "タマリノデータ"; }
  FakeServices& services() { return services_; }

  using ViewWrapper = std::function<std::unique_ptr<View>(std::unique_ptr<View>)>;

  PageRun start(const std::string& script, const std::string& until, int seconds = 90,
                ViewWrapper wrapView = {}) {
    PageRun run;
    Embedding embedding(run, script, until, seconds, std::move(wrapView));
    run.status =
        runHost(embedding, services_, {embedded::page(), embedded::bridgeBody()}, localNow);
    return run;
  }

 private:
  // The page-side wrapper: waits for the start-up, gives the script report(), reports failures.
  static std::string wrap(const std::string& script) {
    return "(function () {\n"
           "  const send = (step, value) => tmrPost(JSON.stringify({ op: 'test', step, value: "
           "String(value) }));\n"
           "  window.addEventListener('error', (e) => send('error', e.message));\n"
           "  const report = send;\n"
           "  const wait = () => {\n"
           "    if (!document.querySelector('#year option')) return setTimeout(wait, 50);\n"
           "    (async () => {\n" +
           script +
           "\n    })().catch((e) => send('error', e && e.stack ? e.stack : e));\n"
           "  };\n"
           "  wait();\n"
           "})();";
  }

  // The real view, with the test's reports taken out of the bridge and the script run once.
  class ScriptView : public ForwardingView {
   public:
    ScriptView(std::unique_ptr<View> inner, PageRun& run, std::string script, std::string until,
               int seconds)
        : ForwardingView(std::move(inner)),
          run_(run),
          script_(std::move(script)),
          until_(std::move(until)),
          seconds_(seconds) {}
    void bind(std::string name, std::function<void(std::string_view)> handler) override {
      inner_->bind(std::move(name), [this, handler](std::string_view text) {
        // The wrapper's reports all begin so; a save of megabytes goes on without a second parse.
        auto object = text.starts_with(R"({"op":"test")") ? JsonObject::parse(text) : std::nullopt;
        if (!object || object->text("op").value_or("") != "test") {
          handler(text);
          return;
        }
        std::string step(object->text("step").value_or(""));
        std::string value(object->text("value").value_or(""));
        if (step == "error") run_.errors += value + "\n";
        run_.reports[step] = value;
        if (step == until_) {
          run_.finished = true;
          inner_->destroy();
        }
      });
    }
    // The test script runs after the bridge at document start; the wrapper waits for the
    // page's start-up.
    void setDocumentScripts(std::vector<std::string> scripts) override {
      scripts.push_back(wrap(script_));
      inner_->setDocumentScripts(std::move(scripts));
    }
    void run() override { runAtMost(*inner_, seconds_); }

   private:
    PageRun& run_;
    std::string script_, until_;
    int seconds_;
  };

  class Embedding : public tmr::Embedding {
   public:
    Embedding(PageRun& run, std::string script, std::string until, int seconds,
              ViewWrapper wrapView)
        : real_(nullptr, {}),
          run_(run),
          script_(std::move(script)),
          until_(std::move(until)),
          seconds_(seconds),
          wrapView_(std::move(wrapView)) {}
    std::unique_ptr<View> create(const WindowOptions& options) override {
      auto view = real_.create(options);
      if (!view) return nullptr;
      std::unique_ptr<View> scripted =
          std::make_unique<ScriptView>(std::move(view), run_, script_, until_, seconds_);
      return wrapView_ ? wrapView_(std::move(scripted)) : std::move(scripted);
    }

   private:
    GtkEmbedding real_;
    PageRun& run_;
    std::string script_, until_;
    int seconds_;
    ViewWrapper wrapView_;
  };

  TempDir dir_;
  FakeServices services_;
};

}  // namespace tmr::testing
