#include "core/store/record_store.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <set>

#include "core/files/file_io.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::u8path;

LocalTime day(int year, int month, int d, int hour = 12) { return {year, month, d, hour, 4, 5}; }

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(utf8NameOf(entry.path()));
  return names;
}

TEST(SaveRecords, ThreeSavesInADayLeaveOneBackupEqualToTheLast) {
  TempDir dir;
  for (const char* text : {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}) {
    ASSERT_FALSE(saveRecords(dir.path(), text, day(2026, 1, 5)).outcome);
  }
  EXPECT_EQ(slurp(recordsPath(dir.path())), "{\"n\":3}");
  EXPECT_EQ(namesIn(backupsFolder(dir.path())), std::set<std::string>{"records-2026-01-05.json"});
  EXPECT_EQ(slurp(dailyBackupPath(dir.path(), day(2026, 1, 5))), "{\"n\":3}");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"backups", "records.json"}));
}

TEST(SaveRecords, SixtyOneDaysKeepTheSixtyNewest) {
  TempDir dir;
  for (int i = 0; i < 61; ++i) {
    LocalTime t = day(2026, 1 + i / 28, 1 + i % 28);
    ASSERT_FALSE(saveRecords(dir.path(), std::to_string(i), t).outcome);
  }
  auto names = namesIn(backupsFolder(dir.path()));
  EXPECT_EQ(names.size(), 60u);
  EXPECT_FALSE(names.count("records-2026-01-01.json"));
  EXPECT_TRUE(names.count("records-2026-01-02.json"));
  EXPECT_TRUE(names.count("records-2026-03-05.json"));
}

TEST(SaveRecords, ReadOnlyRecordsFailWithTheReasonAndLeaveTheDaysBackup) {
  TempDir dir;
  spit(recordsPath(dir.path()), "{\"kept\":true}");
  spit(dailyBackupPath(dir.path(), day(2026, 1, 5)), "{\"morning\":true}");
  fs::permissions(recordsPath(dir.path()), fs::perms::owner_read | fs::perms::group_read);

  SaveResult result = saveRecords(dir.path(), "{\"new\":1}", day(2026, 1, 5));

  EXPECT_FALSE(result.recordsWritten);
  const Outcome& outcome = result.outcome;
  ASSERT_TRUE(outcome);
  const std::string named = utf8Of(recordsPath(dir.path())) + ": ";
  EXPECT_NE(outcome->text.find(named), std::string::npos) << outcome->text;
  EXPECT_GT(outcome->text.size(), outcome->text.find(named) + named.size()) << "with the reason";
  EXPECT_EQ(slurp(recordsPath(dir.path())), "{\"kept\":true}");
  EXPECT_EQ(slurp(dailyBackupPath(dir.path(), day(2026, 1, 5))), "{\"morning\":true}");
}

TEST(SaveRecords, AFailedBackupIsReportedAfterRecordsWereWritten) {
  TempDir dir;
  spit(backupsFolder(dir.path()) / "records-2026-01-05.json.tmp" / "blocker", "");
  SaveResult result = saveRecords(dir.path(), "[1]", day(2026, 1, 5));
  EXPECT_TRUE(result.recordsWritten);
  const Outcome& outcome = result.outcome;
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->text.find("records-2026-01-05.json.tmp"), std::string::npos);
  EXPECT_EQ(slurp(recordsPath(dir.path())), "[1]");
}

TEST(WriteAtomic, ReplacesInOneStepAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::path target = dir.path() / "f.json";
  spit(target, "old");
  ASSERT_FALSE(writeAtomic(target, "new"));
  EXPECT_EQ(slurp(target), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "f.json.tmp"));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif

  Outcome missing = writeAtomic(dir.path() / "no-such-folder" / "f.json", "x");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->text.find("no-such-folder"), std::string::npos);
}

TEST(PruneBackups, OnlyExactlyNamedBackupsCountAndGo) {
  TempDir dir;
  fs::path b = dir.path();
  std::set<std::string> kept = {
      "records-old.json",        "records-2026-01-03.json",     "Records-2020-01-01.json",
      "records-2020-01-01.JSON", "records-2020-01-01.json.tmp", "notes.txt"};
#ifdef _WIN32  // one file for both names where letter case does not tell names apart
  kept.erase("records-2020-01-01.JSON");
#endif
  for (const std::string& name : kept) spit(b / name, "x");
  spit(b / "records-2026-01-01.json", "x");
  spit(b / "records-2026-01-02.json", "x");
  fs::create_directory(b / "records-2019-01-01.json");  // an empty folder with a backup's name

  pruneBackups(b, 2);

  EXPECT_EQ(namesIn(b), kept);
  pruneBackups(b / "missing", 2);  // an unlistable folder is left alone
}

struct LoadCase {
  const char* name;
  std::string content;
  bool valid;
};

class LoadInitialJSON : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadInitialJSON, ReturnsValidTextOrSetsTheFileAside) {
  TempDir dir;
  const LoadCase& c = GetParam();
  spit(recordsPath(dir.path()), c.content);
  const LocalTime now = day(2026, 1, 5, 13);
  std::string loaded = loadInitialJSON(dir.path(), now);
  if (c.valid) {
    EXPECT_EQ(loaded, c.content);
    EXPECT_TRUE(fs::exists(recordsPath(dir.path())));
  } else {
    EXPECT_EQ(loaded, "null");
    EXPECT_FALSE(fs::exists(recordsPath(dir.path())));
    fs::path aside = dir.path() / u8path("records-読めなかったファイル-20260105-130405.json");
    EXPECT_EQ(setAsidePath(dir.path(), now), aside);
    EXPECT_EQ(slurp(aside), c.content);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadInitialJSON,
    ::testing::Values(LoadCase{"object", "{\n \"entries\": [\n  {\"amount\": 1200}\n ]\n}", true},
                      LoadCase{"null", "null", true}, LoadCase{"number", "42", true},
                      LoadCase{"spaced", " \n[] \n", true},
                      LoadCase{"loneSurrogate", "{\"memo\": \"cut \\ud83d\"}", true},
                      LoadCase{"empty", "", false}, LoadCase{"bom", "\xEF\xBB\xBF{}", false},
                      LoadCase{"cutOff", "{\"entries\": [{\"amount\": 12", false},
                      LoadCase{"trailing", "{} {}", false},
                      LoadCase{"nulByte", std::string("{}\0", 3), false},
                      LoadCase{"badUtf8", "\"\xFF\"", false}),
    [](const auto& info) { return info.param.name; });

TEST(LoadInitialJSONMissing, GivesNullAndChangesNothing) {
  TempDir dir;
  EXPECT_EQ(loadInitialJSON(dir.path(), day(2026, 1, 5)), "null");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(MigrateOldData, CopiesOnceWithTheBackupFilesAndLeavesANotice) {
  TempDir dir;
  fs::path legacy = dir.path() / "app" / u8path("データ");
  fs::path data = dir.path() / "docs" / u8path("タマリノデータ");
  spit(recordsPath(legacy), "{\"old\":1}");
  spit(legacy / "backups" / "records-2025-12-31.json", "{\"b\":1}");
  spit(legacy / "backups" / "sub" / "inner.json", "{}");

  migrateOldData(legacy, data, day(2026, 1, 5, 13));

  EXPECT_EQ(slurp(recordsPath(data)), "{\"old\":1}");
  EXPECT_EQ(namesIn(backupsFolder(data)), std::set<std::string>{"records-2025-12-31.json"});
  EXPECT_EQ(slurp(backupsFolder(data) / "records-2025-12-31.json"), "{\"b\":1}");
  std::string notice = slurp(legacy / u8path(kMigrationNoticeName));
  EXPECT_EQ(
      notice,
      "\xEF\xBB\xBF記録は「ドキュメント\\タマリノデータ」に移しました（2026-01-05 13:04）。\r\n"
      "この「データ」フォルダは古い控えです。新しい版で記録が表示されていれば、削除してかまいません"
      "。"
      "\r\n");
  EXPECT_EQ(slurp(recordsPath(legacy)), "{\"old\":1}");

  // The next start finds records.json in the data folder and copies nothing.
  spit(recordsPath(legacy), "{\"old\":2}");
  fs::remove(legacy / u8path(kMigrationNoticeName));
  migrateOldData(legacy, data, day(2026, 1, 6));
  EXPECT_EQ(slurp(recordsPath(data)), "{\"old\":1}");
  EXPECT_FALSE(fs::exists(legacy / u8path(kMigrationNoticeName)));
}

TEST(MigrateOldData, NeedsLegacyRecordsAndTwoDifferentFolders) {
  TempDir dir;
  fs::path data = dir.path() / "data";
  migrateOldData(dir.path() / "legacy", data, day(2026, 1, 5));
  EXPECT_FALSE(fs::exists(data));

  spit(recordsPath(data), "{}");
  migrateOldData(data / "." / "", data, day(2026, 1, 5));
  EXPECT_FALSE(fs::exists(data / u8path(kMigrationNoticeName)));
}

TEST(SameFolder, CleansLexicallyAndIgnoresLetterCase) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/home/a/データ", "/home/a/データ", true},
           {"/home//A/./x/../データ/", "/home/a/データ", true},
           {"/Home/ÄÖ/ＡＢ", "/home/äö/ａｂ", true},
           {"/home/a/データ", "/home/a/タマリノデータ", false},
           {"/home/a", "/home/b", false},
       }) {
    EXPECT_EQ(sameFolder(u8path(c.a), u8path(c.b)), c.same) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace tmr
