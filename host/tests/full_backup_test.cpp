#include "core/full_backup.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstring>
#include <map>
#include <random>

#include "core/bridge.hpp"
#include "core/evidence_store.hpp"
#include "core/full_backup_actions.hpp"
#include "core/json.hpp"
#include "core/paths.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::FakeServices;
using testing::FakeView;
using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::u8path;

const LocalTime kNow{2026, 12, 15, 9, 30, 0};
const std::string kRecords = "{\n \"app\": \"tamarino\",\n \"entries\": []\n}";

// Every file under the folder, by path relative to it, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    const std::u8string name = fs::relative(it->path(), folder).generic_u8string();
    files[std::string(name.begin(), name.end())] = slurp(it->path());
  }
  return files;
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t v = random();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  return bytes;
}

bool always(const Progress&) { return true; }

#ifndef _WIN32
// Write failures as a full disk gives them: files may not grow past `bytes` while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};
#endif

struct FullBackup : ::testing::Test {
  TempDir dir;
  fs::path data = dir.path() / u8path("タマリノデータ");
  fs::path usb = dir.path() / u8path("USBメモリ");
  fs::path fresh = dir.path() / u8path("新しいPC") / u8path("タマリノデータ");
  std::vector<std::string> attached;  // paths of the files attached, the retired one first

  // Japanese names, a retired file, a file whose copy was left half-attached, and `megabytes` of
  // attached files in all.
  void fill(std::size_t megabytes) {
    fs::create_directories(usb);
    spit(data / "records.json", kRecords);
    const fs::path outside = dir.path() / u8path("ダウンロード");
    auto attach = [&](const std::string& date, const std::string& name, std::string bytes) {
      spit(outside / u8path(name), bytes);
      AttachResult r =
          attachFiles(data, {date, "110000", "ドメイン屋"}, {outside / u8path(name)}, kNow);
      ASSERT_FALSE(r.error) << r.error->text;
      attached.push_back(r.files[0].path);
    };
    attach("2025-03-01", "古い領収書.pdf", "retired");
    ASSERT_FALSE(retireFile(data, attached[0], kNow));
    attach("2026-10-31", "領収書 (1).pdf", "abc");
    for (std::size_t i = 0; i < megabytes / 10; ++i) {
      attach("2026-11-0" + std::to_string(i + 1), "明細" + std::to_string(i) + ".pdf",
             randomBytes(10u << 20, static_cast<unsigned>(i)));
    }
    spit(data / u8path("証憑") / "2026" / u8path(".添付中-abc123"), "half a copy");
  }

  FullBackupResult backUp() {
    FullBackupResult r = writeFullBackup(data, usb, kRecords, kNow, always);
    EXPECT_FALSE(r.error) << r.error->text;
    return r;
  }
};

TEST_F(FullBackup, RestoresEveryFileIntoAnEmptyDataFolderByteForByte) {
  fill(50);
  const FullBackupResult backup = backUp();
  EXPECT_EQ(backup.folder, usb / u8path("タマリノ_すべてのバックアップ_2026-12-15"));
  EXPECT_EQ(backup.files, 8u) << "six attached, one retired, the history";
  EXPECT_EQ(snapshot(usb).size(), 10u) << "the files, records.json and the list; nothing hidden";

  const FullBackupCheck check = checkFullBackup(backup.folder, fresh, always);
  ASSERT_FALSE(check.error) << check.error->text;
  EXPECT_EQ(check.records, kRecords);
  EXPECT_EQ(check.files, 7u);
  EXPECT_EQ(check.fresh, 7u);
  EXPECT_TRUE(check.failed.empty());

  const FullRestoreResult restored = restoreFullBackup(backup.folder, fresh, kNow, always);
  ASSERT_FALSE(restored.error) << restored.error->text;
  EXPECT_EQ(restored.placed, 7u);
  EXPECT_TRUE(restored.renamed.empty());
  std::map<std::string, std::string> before = snapshot(data / u8path("証憑"));
  before.erase("2026/.添付中-abc123");
  EXPECT_EQ(snapshot(fresh / u8path("証憑")), before)
      << "every file and the history, byte for byte";
  const VerifyResult verified = verifyFiles(fresh);
  EXPECT_EQ(verified.checked, 6u);
  EXPECT_TRUE(verified.changed.empty());
  EXPECT_TRUE(verified.missing.empty());

  // A second backup on the same day gets a name of its own.
  EXPECT_EQ(backUp().folder, usb / u8path("タマリノ_すべてのバックアップ_2026-12-15_2"));
}

TEST_F(FullBackup, RestoringNeverOverwritesAndTellsWhereTheBackupsCopyWent) {
  fill(0);
  const fs::path folder = backUp().folder;
  const fs::path changed = data / u8path(attached[1]);
  spit(changed, "the user's own edit");
  const std::string historyBefore = slurp(historyPath(data));

  const FullBackupCheck check = checkFullBackup(folder, data, always);
  EXPECT_EQ(check.same, 1u);
  EXPECT_EQ(check.differ, 1u);
  const FullRestoreResult r = restoreFullBackup(folder, data, kNow, always);
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_EQ(r.placed, 1u);
  EXPECT_EQ(r.same, 1u);
  const std::string beside = attached[1].substr(0, attached[1].size() - 4) + "_2.pdf";
  ASSERT_EQ(r.renamed.size(), 1u);
  EXPECT_EQ(r.renamed[0], std::make_pair(attached[1], beside));
  EXPECT_EQ(slurp(changed), "the user's own edit");
  EXPECT_EQ(slurp(data / u8path(beside)), "abc");
  // The history keeps every line and adds the one for the copy placed beside.
  const std::string history = slurp(historyPath(data));
  EXPECT_TRUE(history.starts_with(historyBefore));
  EXPECT_NE(history.find(std::string(kRestoreAction) + "," + beside + ",3,"), std::string::npos);
  EXPECT_EQ(verifyFiles(data).changed, std::vector<std::string>{attached[1]});

  // Restoring the same backup again adds nothing.
  const FullRestoreResult again = restoreFullBackup(folder, data, kNow, always);
  EXPECT_EQ(again.placed, 1u) << "the changed file still differs: one more numbered copy";
  EXPECT_EQ(again.renamed[0].second, attached[1].substr(0, attached[1].size() - 4) + "_3.pdf");
}

TEST_F(FullBackup, AFailedWriteLeavesNothingInTheTargetAndTheDataFolderAsItWas) {
  fill(10);
  const auto dataBefore = snapshot(data);
  FullBackupResult r;
#ifndef _WIN32  // the fault is injected through a POSIX file-size limit
  {
    FileSizeLimit diskFull(4u << 20);  // the 10 MB file fails halfway
    r = writeFullBackup(data, usb, kRecords, kNow, always);
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->text.find("書き込めません"), std::string::npos) << r.error->text;
    EXPECT_NE(r.error->text.find("書きかけのものは残していません"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(usb)) << "no folder, not even a hidden one";

  fs::permissions(usb, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  r = writeFullBackup(data, usb, kRecords, kNow, always);
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->text.find("書き出し先に書き込めません"), std::string::npos) << r.error->text;
  fs::permissions(usb, fs::perms::owner_all, fs::perm_options::add);
#endif

  r = writeFullBackup(data, usb / u8path("抜かれたドライブ"), kRecords, kNow, always);
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->text.find("書き出し先のフォルダがありません"), std::string::npos);

  // Stopped halfway (the window closed): undone as a failure is.
  int calls = 0;
  r = writeFullBackup(data, usb, kRecords, kNow, [&](const Progress&) { return ++calls < 2; });
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(fs::is_empty(usb));
  EXPECT_EQ(snapshot(data), dataBefore);
}

TEST_F(FullBackup, ARestoreThatCannotFinishTakesBackWhatItPlaced) {
#ifdef _WIN32
  GTEST_SKIP() << "the fault is injected through a POSIX file-size limit";
#else
  fill(10);
  const fs::path folder = backUp().folder;
  FullRestoreResult r;
  {
    FileSizeLimit diskFull(4u << 20);
    r = restoreFullBackup(folder, fresh, kNow, always);
  }
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->text.find("データフォルダはそのままです"), std::string::npos) << r.error->text;
  EXPECT_TRUE(snapshot(fresh).empty()) << "the files placed before the failure are gone again";
#endif
}

TEST_F(FullBackup, DamagedOrCutShortBackupsAreNamedAndChangeNothing) {
  fill(0);
  const fs::path original = backUp().folder;
  const std::string manifest = slurp(original / u8path("内容一覧.csv"));
  const std::string changedFile = attached[1];
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;
    std::string refused;  // the message, or empty when the check names `failed`
    std::vector<std::string> failed;
  };
  const std::vector<Case> cases = {
      {"a file changed after the backup",
       [&](const fs::path& b) { spit(b / u8path(changedFile), "abd"); },
       "",
       {changedFile}},
      {"a file cut short",
       [&](const fs::path& b) { fs::resize_file(b / u8path(changedFile), 1); },
       "",
       {changedFile}},
      {"a file missing",
       [&](const fs::path& b) { fs::remove(b / u8path(changedFile)); },
       "",
       {changedFile}},
      {"the list cut short",
       [&](const fs::path& b) {
         spit(b / u8path("内容一覧.csv"), manifest.substr(0, manifest.rfind("合計")));
       },
       "途中で切れています",
       {}},
      {"no list at all (a copy stopped before the end)",
       [&](const fs::path& b) { fs::remove(b / u8path("内容一覧.csv")); },
       "すべてのバックアップではありません",
       {}},
      {"records.json changed",
       [&](const fs::path& b) { spit(b / "records.json", kRecords + " "); },
       "records.json",
       {}},
      {"a path leading out of the data folder",
       [&](const fs::path& b) {
         std::string bad = manifest;
         bad.replace(bad.find(changedFile), changedFile.size(), "証憑/../../外.pdf");
         spit(b / u8path("内容一覧.csv"), bad);
       },
       "壊れています",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir.path() / u8path("壊れたバックアップ");
    fs::remove_all(copy);
    fs::copy(original, copy, fs::copy_options::recursive);
    c.damage(copy);
    const auto dataBefore = snapshot(data);
    const FullBackupCheck check = checkFullBackup(copy, data, always);
    if (!c.refused.empty()) {
      ASSERT_TRUE(check.error);
      EXPECT_NE(check.error->text.find(c.refused), std::string::npos) << check.error->text;
      EXPECT_TRUE(restoreFullBackup(copy, fresh, kNow, always).error ||
                  c.refused == "records.json");
    } else {
      ASSERT_FALSE(check.error) << check.error->text;
      EXPECT_EQ(check.failed, c.failed);
      const FullRestoreResult r = restoreFullBackup(copy, fresh, kNow, always);
      ASSERT_FALSE(r.error);
      EXPECT_EQ(r.failed, c.failed);
      EXPECT_FALSE(fs::exists(fresh / u8path(changedFile))) << "a damaged file is never put back";
      fs::remove_all(fresh);
    }
    EXPECT_EQ(snapshot(data), dataBefore);
    EXPECT_FALSE(fs::exists(dir.path() / u8path("外.pdf")));
  }
}

TEST(FullBackupBridge, DialogsWorkAndCallbacks) {
  TempDir dir;
  FakeView view;
  FakeServices services;
  const fs::path data = dir.path() / "data";
  fs::path restoreFolder;
  HostContext host{data,    view,    services, [] { return kNow; }, "\n",
                   nullptr, nullptr, nullptr,  &restoreFolder};
  auto send = [&](std::string_view text) {
    onMessage(host, text);
    view.runTasks();
  };

  send(R"({"op":"fullBackup","data":"{}"})");
  ASSERT_EQ(services.folderDialogs.size(), 1u);
  EXPECT_EQ(services.folderDialogs[0].owner, view.windowHandle());
  EXPECT_EQ(view.sent.back(), "{\"callback\":\"__nativeFullBackedUp\",\"args\":[null]}");

  services.folderAnswer = dir.path();
  send(R"({"op":"fullBackup","data":"{\"app\":\"tamarino\"}"})");
  const fs::path folder = dir.path() / u8path("タマリノ_すべてのバックアップ_2026-12-15");
  EXPECT_EQ(slurp(folder / "records.json"), R"({"app":"tamarino"})");
  const std::string shown = jsonStringLiteral(utf8Of(folder));
  EXPECT_EQ(view.sent.back(), "{\"callback\":\"__nativeFullBackedUp\",\"args\":[{\"folder\":" +
                                  shown + ",\"files\":0,\"bytes\":18}]}");
  EXPECT_NE(std::find(view.sent.begin(), view.sent.end(),
                      "{\"callback\":\"__nativeFullProgress\",\"args\":[18,18]}"),
            view.sent.end());

  services.folderAnswer = folder;
  send(R"({"op":"fullRestoreCheck"})");
  EXPECT_EQ(view.sent.back(),
            "{\"callback\":\"__nativeFullChecked\",\"args\":[{\"folder\":" + shown +
                ",\"records\":\"{\\\"app\\\":\\\"tamarino\\\"}\",\"files\":0,\"fresh\":0,"
                "\"same\":0,\"differ\":0,\"failed\":[]}]}");
  // Only the folder chosen in the check's dialog is restored from, once for each check.
  const std::string unknown =
      "{\"callback\":\"__nativeFullRestored\",\"args\":[{\"error\":"
      "\"戻すフォルダがわかりません。\"}]}";
  for (const std::string& other :
       {utf8Of(dir.path()), std::string("relative/path"), std::string("\\\\server\\share\\backup"),
        std::string("//server/share/backup"), utf8Of(folder) + "/", std::string()}) {
    send(R"({"op":"fullRestore","folder":)" + jsonStringLiteral(other) + "}");
    EXPECT_EQ(view.sent.back(), unknown) << other;
  }
  send(R"({"op":"fullRestore","folder":)" + shown + "}");
  EXPECT_EQ(view.sent.back(),
            "{\"callback\":\"__nativeFullRestored\",\"args\":[{\"placed\":0,\"same\":0,"
            "\"renamed\":[],\"failed\":[]}]}");
  send(R"({"op":"fullRestore","folder":)" + shown + "}");
  EXPECT_EQ(view.sent.back(), unknown) << "a second restore needs a check of its own";
  services.folderAnswer = std::nullopt;
  send(R"({"op":"fullRestoreCheck"})");
  send(R"({"op":"fullRestore","folder":)" + shown + "}");
  EXPECT_EQ(view.sent.back(), unknown) << "a cancelled check leaves nothing to restore from";

  services.folderAnswer = dir.path();
  send(R"({"op":"fullRestoreCheck"})");
  EXPECT_EQ(view.sent.back(),
            "{\"callback\":\"__nativeFullChecked\",\"args\":[{\"error\":"
            "\"このフォルダはタマリノのすべてのバックアップではありません（内容一覧.csv "
            "がありません）。\"}]}");
}

}  // namespace
}  // namespace tmr
