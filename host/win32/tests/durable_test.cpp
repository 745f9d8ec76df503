// The durable replace and the record store against what Windows does to open files.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "core/files/file_io.hpp"
#include "core/store/record_store.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::u8path;

// Another program's handle on the file, with the sharing it allows.
HANDLE holdOpen(const fs::path& file, DWORD share) {
  return CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A program that keeps records.json open: the save fails with the reason after a moment and the
// file keeps its content; once the program lets go, the next save goes through.
TEST(DurableReplace, ATargetHeldOpenFailsTheSaveUntilItsHolderLetsGo) {
  TempDir dir;
  const fs::path data = dir.path() / u8path("タマリノデータ");
  ASSERT_TRUE(makeFolders(data));
  const fs::path records = recordsPath(data);
  spit(records, "[2]");

  HANDLE editor = holdOpen(records, FILE_SHARE_READ);
  ASSERT_NE(editor, INVALID_HANDLE_VALUE);
  const auto started = std::chrono::steady_clock::now();
  SaveResult held = saveRecords(data, "[3]", {2026, 1, 5, 12, 0, 0});
  const auto waited = std::chrono::steady_clock::now() - started;
  CloseHandle(editor);
  ASSERT_TRUE(held.outcome);
  EXPECT_FALSE(held.recordsWritten);
  EXPECT_NE(held.outcome->text.find(utf8Of(records) + ".tmp: "), std::string::npos)
      << held.outcome->text;
  EXPECT_LT(waited, std::chrono::seconds(3)) << "tried again only for a moment";
  EXPECT_EQ(slurp(records), "[2]");
  EXPECT_FALSE(saveRecords(data, "[4]", {2026, 1, 5, 12, 0, 0}).outcome);
  EXPECT_EQ(slurp(records), "[4]");
}

TEST(DurableReplace, AHolderThatLetsGoWithinAMomentDoesNotFailTheSave) {
  TempDir dir;
  const fs::path target = dir.path() / u8path("記録.json");
  spit(target, "old");
  HANDLE scanner = holdOpen(target, FILE_SHARE_READ);
  ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
  std::thread release([scanner] {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    CloseHandle(scanner);
  });
  Outcome outcome = writeAtomic(target, "new");
  release.join();
  EXPECT_FALSE(outcome) << outcome->text;
  EXPECT_EQ(slurp(target), "new");
}

TEST(DurableReplace, AReadOnlyTargetIsRefusedAtOnceWithTheSystemsReason) {
  TempDir dir;
  const fs::path target = dir.path() / "records.json";
  spit(target, "kept");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  Outcome outcome = writeAtomic(target, "new");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(
      outcome->text.starts_with("読み取り専用のため置き換えられません: " + utf8Of(target) + ": "))
      << outcome->text;
  EXPECT_GT(outcome->text.size(), outcome->text.rfind(": ") + 2) << "the reason is given";
  EXPECT_EQ(slurp(target), "kept");
}

}  // namespace
}  // namespace tmr
