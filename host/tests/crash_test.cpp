// Kills a process that saves a long series of documents at random moments; after every kill
// records.json must be whole: valid JSON and equal to one of the documents sent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/json.hpp"
#include "core/record_store.hpp"
#include "crash_document.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::crashDocument;
using testing::slurp;
using testing::TempDir;

pid_t startWriter(const fs::path& data, long first) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string folder = data.string(), index = std::to_string(first);
    execl(TMR_CRASH_WRITER, TMR_CRASH_WRITER, folder.c_str(), index.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

TEST(Crash, RecordsSurviveKillsAtRandomMoments) {
  TempDir dir;
  std::mt19937 random(4242);
  long first = 0;
  int checked = 0;
  for (int kill = 0; kill < 40; ++kill) {
    pid_t pid = startWriter(dir.path(), first);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 80000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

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
