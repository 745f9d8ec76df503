// The host's start-up on the loopback view, with every folder under TMR_TEST_HOME and the save
// dialog answered by TMR_TEST_SAVE_AS (unset: cancelled): the real page in any browser, driven by
// the loopback end-to-end test. It ends when no page has been connected for two seconds.
#include <cstdlib>

#include "core/files/paths.hpp"
#include "core/startup/startup.hpp"
#include "embedded.hpp"
#include "fake_platform.hpp"
#include "loopback/browser.hpp"
#include "loopback/loopback_view.hpp"

int main() {
  using namespace tmr;
  const char* home = std::getenv("TMR_TEST_HOME");
  if (!home) return 2;
  const fs::path root = pathFromUtf8(home);
  testing::FakeServices services;
  services.folders = {root / "Documents", root, root / "AppData" / "Local",
                      root / "bin" / "tamarino"};
  if (const char* saveAs = std::getenv("TMR_TEST_SAVE_AS")) {
    services.dialogAnswer = pathFromUtf8(saveAs);
  }
  LoopbackEmbedding embedding(embedded::icon32(), systemBrowser(), std::chrono::seconds(2));
  return runHost(embedding, services, {embedded::page(), embedded::bridgeBody()}, localNow);
}
