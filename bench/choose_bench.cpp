// Choosing a file in the engine Linux users have: the real built page in the GTK/WebKit view,
// started through the host's start-up in scratch folders (host/tests/real_page.hpp). The page
// script is the one bench/choose_file.mjs writes: the same timing and files as its Chromium run
// (a 3,000-row Shift_JIS export until its preview shows, a 30,000-entry backup until its
// confirmation box shows, each against a small file). Needs a display.
//
//   node bench/choose_file.mjs --write build/bench/choose.js
//   build/host/host_choose_bench build/bench/choose.js [runs]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "real_page.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: host_choose_bench SCRIPT.js [runs]\n", stderr);
    return 2;
  }
  const std::string script = tmr::testing::slurp(argv[1]);
  if (script.empty()) {
    std::fprintf(stderr, "no script at %s (node bench/choose_file.mjs --write %s)\n", argv[1],
                 argv[1]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("host_choose_bench: no display; run under xvfb-run\n", stderr);
    return 1;
  }
  tmr::testing::RealPage app;
  auto run = app.start("const RUNS = " + std::to_string(runs) + ";\n" + script, "table", 900);
  if (!run.finished) {
    std::fprintf(stderr, "no figures; page errors:\n%s\n", run.errors.c_str());
    return 1;
  }
  std::printf("choosing a file in WebKitGTK %u.%u.%u, median of %d\n%s\n",
              webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(),
              runs, run.reports["table"].c_str());
  return 0;
}
