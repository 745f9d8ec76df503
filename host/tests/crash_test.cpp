// Kills a process that saves a long series of documents at random moments; after every kill
// records.json must be whole: valid JSON and equal to one of the documents sent.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "child_process.hpp"
#include "core/base/json.hpp"
#include "core/store/record_store.hpp"
#include "crash_document.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::crashDocument;
using testing::slurp;
using testing::TempDir;

TEST(Crash, RecordsSurviveKillsAtRandomMoments) {
  TempDir dir;
  std::mt19937 random(4242);
  long first = 0;
  int checked = 0;
  for (int kill = 0; kill < 40; ++kill) {
    testing::ChildProcess writer(testing::besideTests("crash_writer"),
                                 {utf8Of(dir.path()), std::to_string(first)});
    ASSERT_TRUE(writer.started());
    std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 80000));
    ASSERT_TRUE(writer.kill()) << "the writer stopped by itself";

    fs::path records = recordsPath(dir.path());
    if (!fs::exists(records)) continue;  // killed before its first save
    std::string text = slurp(records);
    ASSERT_TRUE(isJsonText(text)) << "records.json is not whole after kill " << kill;
    std::size_t at = text.find("\"index\": ");
    ASSERT_NE(at, std::string::npos);
    long index = std::stol(text.substr(at + 9, 20));
    EXPECT_EQ(text, crashDocument(index));
    first = index + 1000;  // later runs send documents not seen before
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

}  // namespace
}  // namespace tmr
