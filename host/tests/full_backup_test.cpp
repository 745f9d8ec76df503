#include "core/backup/full_backup.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "core/backup/full_backup_actions.hpp"
#include "core/base/json.hpp"
#include "core/bridge/bridge.hpp"
#include "core/evidence/evidence_store.hpp"
#include "core/files/paths.hpp"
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

// Records whose entries name the files at `paths`, as the page writes them.
std::string recordsNaming(const std::vector<std::string>& paths) {
  std::string files;
  for (const std::string& p : paths) {
    if (!files.empty()) files += ",";
    files += "{\"path\":" + jsonStringLiteral(p) + ",\"name\":\"a.pdf\",\"size\":3}";
  }
  return "{\n \"app\": \"tamarino\",\n \"entries\": [{\"id\":\"e1\",\"files\":[" + files + "]}]\n}";
}

// A symbolic link; false where the platform or its rights refuse one.
bool linkTo(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::remove_all(link, ec);
#ifdef _WIN32
  // The standard library of mingw-w64 makes no links; unprivileged creation needs developer mode.
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (fs::is_directory(target)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) != 0;
#else
  if (fs::is_directory(target)) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  return !ec;
#endif
}

// Runs the work on a thread of its own; false when it has not returned within the time (it is
// then left running, so a hang fails the test instead of stopping the run).
template <typename Work>
bool returnsWithin(std::chrono::seconds time, Work work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, work]() mutable {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(time) == std::future_status::ready;
}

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
  EXPECT_EQ(backup.files, 7u) << "six attached and one retired; the history is not counted";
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

  // Restoring the same backup again finds its copy beside and adds nothing.
  const auto dataBefore = snapshot(data);
  const FullBackupCheck checkAgain = checkFullBackup(folder, data, always);
  EXPECT_EQ(checkAgain.same, 2u);
  EXPECT_EQ(checkAgain.differ, 0u);
  const FullRestoreResult again = restoreFullBackup(folder, data, kNow, always);
  ASSERT_FALSE(again.error) << again.error->text;
  EXPECT_EQ(again.placed, 0u) << "no _3 copy";
  EXPECT_EQ(again.same, 2u);
  EXPECT_TRUE(again.renamed.empty());
  ASSERT_EQ(again.existing.size(), 1u);
  EXPECT_EQ(again.existing[0], std::make_pair(attached[1], beside)) << "the records follow it";
  EXPECT_EQ(snapshot(data), dataBefore) << "not even a history line";
}

TEST_F(FullBackup, AStoppedRestoreLeavesNeitherFilesNorFoldersAndARerunFinishes) {
  fill(0);
  const fs::path folder = backUp().folder;
  int calls = 0;
  const FullRestoreResult stopped =
      restoreFullBackup(folder, fresh, kNow, [&](const Progress&) { return ++calls < 2; });
  ASSERT_TRUE(stopped.error);
  EXPECT_NE(stopped.error->text.find("途中で止めました"), std::string::npos);
  EXPECT_FALSE(fs::exists(fresh / u8path("証憑"))) << "the folders it made went too";
  const FullRestoreResult rerun = restoreFullBackup(folder, fresh, kNow, always);
  ASSERT_FALSE(rerun.error) << rerun.error->text;
  EXPECT_EQ(rerun.placed, 2u);
  EXPECT_TRUE(rerun.renamed.empty());
}

TEST_F(FullBackup, TheRestoreRefusesWhatTheCheckRefusedAndTheHistorySaysSo) {
  fill(0);
  const fs::path folder = backUp().folder;
  // The backup's copy of a file that is still here unchanged loses a byte's worth of truth.
  spit(folder / u8path(attached[1]), "abd");
  const FullBackupCheck check = checkFullBackup(folder, data, always);
  ASSERT_FALSE(check.error) << check.error->text;
  EXPECT_EQ(check.same, 1u);
  EXPECT_EQ(check.failed, std::vector<std::string>{attached[1]});
  const FullRestoreResult r = restoreFullBackup(folder, data, kNow, always);
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_EQ(r.same, check.same);
  EXPECT_EQ(r.placed, 0u);
  EXPECT_EQ(r.failed, check.failed);
  EXPECT_NE(slurp(historyPath(data)).find(std::string(kRestoreFailedAction) + "," + attached[1]),
            std::string::npos);
}

TEST_F(FullBackup, AShortenedListAndMissingFilesAreNamedBeforeAndAfter) {
  fill(0);
  const std::string gone = "証憑/2026/20261101_500_なくなった.pdf";
  const std::string records = recordsNaming({attached[1], gone});
  FullBackupResult backup = writeFullBackup(data, usb, records, kNow, always);
  ASSERT_FALSE(backup.error) << backup.error->text;
  EXPECT_EQ(backup.missing, std::vector<std::string>{gone}) << "the backup says what was missing";

  // One row taken out of the list, its closing row made to fit.
  const fs::path list = backup.folder / u8path("内容一覧.csv");
  const std::string text = slurp(list);
  const std::size_t row = text.find(attached[1]);
  const std::size_t rowEnd = text.find("\r\n", row) + 2;
  std::string shortened = text.substr(0, row) + text.substr(rowEnd);
  const std::size_t end = shortened.find("合計,");
  const std::uintmax_t total = std::stoull(shortened.substr(end + 7)) - 3;
  const std::size_t count = std::stoull(shortened.substr(shortened.rfind(',') + 1)) - 1;
  shortened = shortened.substr(0, end) + "合計," + std::to_string(total) + "," +
              std::to_string(count) + "\r\n";
  spit(list, shortened);

  const FullBackupCheck check = checkFullBackup(backup.folder, fresh, always);
  ASSERT_FALSE(check.error) << check.error->text;
  EXPECT_EQ(check.unlisted, std::vector<std::string>{attached[1]});
  EXPECT_EQ(check.missing, (std::vector<std::string>{attached[1], gone}));
  const FullRestoreResult r = restoreFullBackup(backup.folder, fresh, kNow, always);
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_EQ(r.missing, (std::vector<std::string>{attached[1], gone}));
  EXPECT_FALSE(fs::exists(fresh / u8path(attached[1])));
  const std::string history = slurp(historyPath(fresh));
  for (const std::string& path : {attached[1], gone}) {
    EXPECT_NE(history.find(std::string(kRestoreFailedAction) + "," + path), std::string::npos)
        << path;
  }
  // A file already in the data folder is not missing.
  EXPECT_TRUE(checkFullBackup(backup.folder, data, always).missing ==
              std::vector<std::string>{gone});
}

TEST_F(FullBackup, LinksOutOfTheBackupAreNeverFollowed) {
  fill(0);
  const fs::path original = backUp().folder;
  const fs::path outside = dir.path() / u8path("外");
  fs::create_directories(outside / "2026");
  const std::string file = attached[1];
  const std::string name = file.substr(file.rfind('/') + 1);
  // The outside file has the listed bytes: only where it is gives it away.
  spit(outside / "2026" / u8path(name), "abc");
  spit(outside / "records.json", kRecords);
  struct Case {
    std::string name;
    std::function<bool(const fs::path&)> link;
    bool refused;  // the whole backup, else the file is named as failed
  };
  const std::vector<Case> cases = {
      {"a file linked to one outside",
       [&](const fs::path& b) { return linkTo(outside / "2026" / u8path(name), b / u8path(file)); },
       false},
      {"a year folder linked to one outside",
       [&](const fs::path& b) { return linkTo(outside / "2026", b / u8path("証憑") / "2026"); },
       false},
      {"records.json linked to another records file",
       [&](const fs::path& b) { return linkTo(outside / "records.json", b / "records.json"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir.path() / u8path("リンクのあるバックアップ");
    fs::remove_all(copy);
    fs::remove_all(fresh);
    fs::copy(original, copy, fs::copy_options::recursive);
    if (!c.link(copy)) GTEST_SKIP() << "symbolic links cannot be made here";
    const FullBackupCheck check = checkFullBackup(copy, fresh, always);
    const FullRestoreResult r = restoreFullBackup(copy, fresh, kNow, always);
    if (c.refused) {
      ASSERT_TRUE(check.error);
      EXPECT_TRUE(r.error);
    } else {
      ASSERT_FALSE(check.error) << check.error->text;
      EXPECT_EQ(check.failed, std::vector<std::string>{file});
      EXPECT_EQ(check.fresh, 1u) << "only the retired file";
      ASSERT_FALSE(r.error) << r.error->text;
      EXPECT_EQ(r.failed, std::vector<std::string>{file});
    }
    EXPECT_FALSE(fs::exists(fresh / u8path(file))) << "nothing from outside came in";
  }
}

#ifndef _WIN32
TEST_F(FullBackup, APipeOrADeviceNeverHoldsUpTheCheck) {
  fill(0);
  const fs::path original = backUp().folder;
  const std::string file = attached[1];
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"a pipe", [&](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"a link to an endless device",
       [&](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir.path() / u8path("パイプのあるバックアップ");
    fs::remove_all(copy);
    fs::copy(original, copy, fs::copy_options::recursive);
    fs::remove(copy / u8path(file));
    c.make(copy / u8path(file));
    auto check = std::make_shared<FullBackupCheck>();
    auto restored = std::make_shared<FullRestoreResult>();
    const fs::path target = fresh;
    ASSERT_TRUE(returnsWithin(std::chrono::seconds(10), [=] {
      *check = checkFullBackup(copy, target, always);
      *restored = restoreFullBackup(copy, target, kNow, always);
    }));
    ASSERT_FALSE(check->error) << check->error->text;
    EXPECT_EQ(check->failed, std::vector<std::string>{file});
    EXPECT_EQ(restored->failed, std::vector<std::string>{file});
    fs::remove_all(fresh);
  }
}
#endif

TEST_F(FullBackup, ProgressMovesWithinALargeFileAndAStopNeedNotWaitForItsEnd) {
  fill(10);  // one file of 10 MB
  std::vector<Progress> seen;
  const FullBackupResult backup =
      writeFullBackup(data, usb, kRecords, kNow, [&](const Progress& p) {
        seen.push_back(p);
        return true;
      });
  ASSERT_FALSE(backup.error) << backup.error->text;
  EXPECT_GT(seen.size(), 20u) << "a step every piece, not one a file";
  ASSERT_TRUE(seen.back().flushing) << "the wait for the disk is shown";
  EXPECT_EQ(seen.back().done, seen.back().total);

  // The check stops in the middle of the large file.
  std::uintmax_t last = 0;
  const FullBackupCheck check = checkFullBackup(backup.folder, data, [&](const Progress& p) {
    last = p.done;
    return p.done < (1u << 20);
  });
  ASSERT_TRUE(check.error);
  EXPECT_NE(check.error->text.find("途中で止めました"), std::string::npos);
  EXPECT_LT(last, 2u << 20);
}

TEST_F(FullBackup, WorkThatStoppedRunsLeftIsRemovedUnlessItIsStillBeingWritten) {
  fill(0);
  const fs::path stale = usb / u8path(".タマリノ_書き込み中_20261214120000_42");
  const fs::path running = usb / u8path(".タマリノ_書き込み中_20261215093000_7");
  fs::create_directories(stale / u8path("証憑") / "2026");
  spit(stale / u8path("証憑") / "2026" / "a.pdf", "half");
  fs::create_directories(running);
  std::error_code ec;
  File hold = File::holdFolder(running, ec);
  ASSERT_TRUE(hold) << ec.message();
  const fs::path yours = usb / u8path("あなたのフォルダ");
  fs::create_directories(yours);
  backUp();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running)) << "another run is still writing it";
  EXPECT_TRUE(fs::exists(yours));
  hold.close();

  // A stopped restore's hidden copy goes at the next restore; one being written stays.
  const fs::path year = data / u8path("証憑") / "2026";
  fs::path inUse;
  File writing = File::createTemporary(year, kCopyingPrefix, inUse, ec);
  ASSERT_TRUE(writing) << ec.message();
  ASSERT_TRUE(fs::exists(year / u8path(".添付中-abc123")));
  const FullRestoreResult r = restoreFullBackup(
      usb / u8path("タマリノ_すべてのバックアップ_2026-12-15"), data, kNow, always);
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_FALSE(fs::exists(year / u8path(".添付中-abc123")));
  EXPECT_TRUE(fs::exists(inUse));
}

#ifdef __linux__
TEST_F(FullBackup, AFileThatDoesNotMatchNeverCarriesItsFinalName) {
  fill(0);
  const fs::path folder = backUp().folder;
  spit(folder / u8path(attached[1]), "abd");
  const fs::path year = fresh / u8path("証憑") / "2026";
  fs::create_directories(year);
  // Every name the restore gives in the folder, as a crash right after it would leave it.
  const int watch = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, year.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  const FullRestoreResult r = restoreFullBackup(folder, fresh, kNow, always);
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_EQ(r.failed, std::vector<std::string>{attached[1]});
  const std::string name = attached[1].substr(attached[1].rfind('/') + 1);
  alignas(inotify_event) char events[64 * 1024];
  const ssize_t n = ::read(watch, events, sizeof events);
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    if (event->len) EXPECT_NE(std::string(event->name), name) << "the wrong bytes got the name";
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  ::close(watch);
}
#endif

TEST_F(FullBackup, APickedFolderThatHoldsBackupsIsNamedWithAHint) {
  fill(0);
  backUp();
  const FullBackupCheck check = checkFullBackup(usb, data, always);
  ASSERT_TRUE(check.error);
  EXPECT_NE(check.error->text.find(utf8Of(usb)), std::string::npos) << check.error->text;
  EXPECT_NE(check.error->text.find("タマリノ_すべてのバックアップ_2026-12-15"), std::string::npos)
      << check.error->text;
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
                                  shown + ",\"files\":0,\"bytes\":18,\"missing\":[]}]}");
  EXPECT_NE(std::find(view.sent.begin(), view.sent.end(),
                      "{\"callback\":\"__nativeFullProgress\",\"args\":[18,18,true]}"),
            view.sent.end());

  services.folderAnswer = folder;
  send(R"({"op":"fullRestoreCheck"})");
  EXPECT_EQ(view.sent.back(),
            "{\"callback\":\"__nativeFullChecked\",\"args\":[{\"folder\":" + shown +
                ",\"records\":\"{\\\"app\\\":\\\"tamarino\\\"}\",\"files\":0,\"fresh\":0,"
                "\"same\":0,\"differ\":0,\"failed\":[],\"unlisted\":[],\"missing\":[]}]}");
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
            "\"renamed\":[],\"existing\":[],\"failed\":[],\"missing\":[]}]}");
  send(R"({"op":"fullRestore","folder":)" + shown + "}");
  EXPECT_EQ(view.sent.back(), unknown) << "a second restore needs a check of its own";
  services.folderAnswer = std::nullopt;
  send(R"({"op":"fullRestoreCheck"})");
  send(R"({"op":"fullRestore","folder":)" + shown + "}");
  EXPECT_EQ(view.sent.back(), unknown) << "a cancelled check leaves nothing to restore from";

  services.folderAnswer = dir.path() / "data";
  fs::create_directories(dir.path() / "data");
  send(R"({"op":"fullRestoreCheck"})");
  EXPECT_EQ(view.sent.back(),
            "{\"callback\":\"__nativeFullChecked\",\"args\":[{\"error\":" +
                jsonStringLiteral(
                    "このフォルダはタマリノのすべてのバックアップではありません（内容一覧.csv "
                    "がありません）: " +
                    utf8Of(dir.path() / "data") + "。") +
                "}]}");
}

}  // namespace
}  // namespace tmr
