// Restoring a backup in the engine Linux users have: the real built page in the GTK/WebKit view,
// started through the host's start-up in scratch folders (host/tests/real_page.hpp). The page
// runs bench/restore_steps.js, the same timing as the Chromium run: the file's change event up to
// the confirmation box on show against JSON.parse of the same text, and each step of the reading
// alone. The backup is the one bench/backup_restore.mjs writes (30,000 entries); needs a display.
//
//   node bench/backup_restore.mjs --write build/bench/backup.json
//   build/host/host_restore_bench build/bench/backup.json [runs]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "real_page.hpp"

namespace {

// The steps file as a page script: its two functions without their module keyword.
std::string pageScript(std::string source) {
  for (std::size_t at; (at = source.find("export ")) != std::string::npos;) source.erase(at, 7);
  return source;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: host_restore_bench BACKUP.json [runs]\n", stderr);
    return 2;
  }
  const std::string backup = tmr::testing::slurp(argv[1]);
  const std::string steps = tmr::testing::slurp(TMR_RESTORE_STEPS);
  if (backup.empty() || steps.empty()) {
    std::fprintf(stderr, "no backup at %s (node bench/backup_restore.mjs --write %s)\n", argv[1],
                 argv[1]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("host_restore_bench: no display; run under xvfb-run\n", stderr);
    return 1;
  }
  tmr::testing::RealPage app;
  // A JSON document is a script expression, so the backup goes in as it is; the page's text is
  // the backup's own form again. 1 MiB and 64 KiB are the page's READ_PIECE and DECODE_STEP.
  const std::string script = pageScript(steps) + "const DOC = " + backup + ";\n" +
                             "const text = JSON.stringify(DOC, null, 1);\n"
                             "document.querySelector('#tabs [data-tab=\"setup\"]').click();\n"
                             "const rows = await timeRestore([text, " +
                             std::to_string(runs) +
                             ", 1 << 20, 1 << 16]);\n"
                             "report('table', rows[0].box + '\\n' + restoreTable(rows));\n";
  auto run = app.start(script, "table", 900);
  if (!run.finished) {
    std::fprintf(stderr, "no figures; page errors:\n%s\n", run.errors.c_str());
    return 1;
  }
  std::printf("restore in WebKitGTK %u.%u.%u, median of %d\n%s\n", webkit_get_major_version(),
              webkit_get_minor_version(), webkit_get_micro_version(), runs,
              run.reports["table"].c_str());
  return 0;
}
