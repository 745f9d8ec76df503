#include "core/startup/startup.hpp"

#include <gtest/gtest.h>

#include "core/base/json.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/startup/window_size.hpp"
#include "core/store/record_store.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::FakeEmbedding;
using testing::FakeServices;
using testing::FakeView;
using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::u8path;

TEST(WindowSize, ScalesWithTheDpi) {
  struct Case {
    unsigned dpi;
    WindowSize size;
  };
  for (const Case& c : std::initializer_list<Case>{{96, {1120, 820, 420, 500}},
                                                   {120, {1400, 1025, 525, 625}},
                                                   {144, {1680, 1230, 630, 750}},
                                                   {0, {1120, 820, 420, 500}},
                                                   {100, {1166, 854, 437, 520}}}) {
    WindowSize s = scaledWindowSize(c.dpi);
    EXPECT_EQ(std::tie(s.width, s.height, s.minWidth, s.minHeight),
              std::tie(c.size.width, c.size.height, c.size.minWidth, c.size.minHeight))
        << c.dpi;
  }
}

TEST(Folders, FollowTheUserFoldersWithTheHomeAsFallback) {
  UserFolders user{u8path("/home/u/文書"), "/home/u", "/home/u/.local/share",
                   "/opt/tamarino/bin/tamarino"};
  Folders f = foldersFor(user);
  EXPECT_EQ(f.data, u8path("/home/u/文書/タマリノデータ"));
  EXPECT_EQ(f.legacy, u8path("/opt/tamarino/bin/データ"));
  EXPECT_EQ(f.cache, "/home/u/.local/share/Tamarino");
  EXPECT_EQ(f.pageFile(), "/home/u/.local/share/Tamarino/index.html");
  user.documents.clear();
  EXPECT_EQ(foldersFor(user).data, u8path("/home/u/タマリノデータ"));
}

TEST(Folders, FileUrlEscapesWhatWouldCutTheAddress) {
  EXPECT_EQ(fileUrl("/home/u/.local/share/Tamarino/index.html"),
            "file:///home/u/.local/share/Tamarino/index.html");
  EXPECT_EQ(fileUrl(u8path("/home/a b#1%/タ/index.html")),
            "file:///home/a%20b%231%25/%E3%82%BF/index.html");
}

struct Startup : ::testing::Test {
  TempDir dir;
  FakeEmbedding embedding;
  FakeServices services;
  Clock clock = [] { return LocalTime{2026, 1, 5, 9, 30, 0}; };
  Resources resources{"<!doctype html><p>page</p>", "\nbody();\n"};

  Startup() {
    services.folders = {dir.path() / "Documents", dir.path(), dir.path() / "share",
                        dir.path() / "bin" / "tamarino"};
  }
  fs::path data() const { return dir.path() / "Documents" / u8path("タマリノデータ"); }
  fs::path page() const { return dir.path() / "share" / "Tamarino" / "index.html"; }
};

TEST_F(Startup, PreparesFoldersPageAndBridgeThenRunsAndDestroys) {
  // The bridge script after the data folder's name.
  auto body = [&] {
    return "window.__TMR_DATA_FOLDER = " + jsonStringLiteral(utf8Of(data())) + ";\n\nbody();\n";
  };
  spit(page(), "edited by hand");
  spit(recordsPath(data()), "{\"entries\":[]}");
  services.dpiValue = 144;
  FakeView* seen = nullptr;
  embedding.onRun = [&](FakeView& view) {
    seen = &view;
    EXPECT_EQ(view.destroyed, 0);
    EXPECT_EQ(view.minWidth, 630);
    EXPECT_EQ(view.minHeight, 750);
    EXPECT_EQ(view.boundName, "tmrPost");
    EXPECT_EQ(view.documentScripts,
              (std::vector<std::string>{"window.__STORE__ = {\"entries\":[]};\n", body()}));
    EXPECT_EQ(view.navigated, fileUrl(page()));
    // The bound handler reaches the bridge: a save lands in the data folder, written off the
    // window thread.
    view.handler(R"({"op":"save","data":"{\"entries\":[1]}"})");
    ASSERT_TRUE(view.runTasksUntil([&] { return !view.sent.empty(); }));
    EXPECT_EQ(view.sent.back(), R"({"callback":"__nativeSaved","args":[true]})");
    EXPECT_EQ(view.documentScripts,
              (std::vector<std::string>{"window.__STORE__ = {\"entries\":[1]};\n", body()}));
    // Saves still queued when the window closes are written, in order, before the host returns.
    for (const char* text :
         {"{\\\"entries\\\":[2]}", "{\\\"entries\\\":[3]}", "{\\\"entries\\\":[4]}"}) {
      view.handler(std::string(R"({"op":"save","data":")") + text + "\"}");
    }
  };

  EXPECT_EQ(runHost(embedding, services, resources, clock), 0);

  ASSERT_TRUE(seen);
  ASSERT_TRUE(embedding.created);
  EXPECT_EQ(embedding.created->title, "タマリノ");
  EXPECT_EQ(embedding.created->width, 1680);
  EXPECT_EQ(embedding.created->height, 1230);
  EXPECT_EQ(embedding.created->profileFolder, dir.path() / "share" / "Tamarino" / "WebKit");
  EXPECT_EQ(slurp(page()), resources.page);
  EXPECT_TRUE(fs::is_directory(backupsFolder(data())));
  EXPECT_EQ(slurp(recordsPath(data())), "{\"entries\":[4]}");
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(Startup, CopiesFromTheLegacyFolderBeforeReadingRecords) {
  spit(dir.path() / "bin" / u8path("データ") / "records.json", "{\"legacy\":true}");
  auto body = [&] {
    return "window.__TMR_DATA_FOLDER = " + jsonStringLiteral(utf8Of(data())) + ";\n\nbody();\n";
  };
  embedding.onRun = [&](FakeView& view) {
    EXPECT_EQ(view.documentScripts,
              (std::vector<std::string>{"window.__STORE__ = {\"legacy\":true};\n", body()}));
  };
  runHost(embedding, services, resources, clock);
  EXPECT_TRUE(fs::exists(dir.path() / "bin" / u8path("データ") / u8path(kMigrationNoticeName)));
}

TEST_F(Startup, WithoutAViewTellsTheUserAndEnds) {
  embedding.fail = true;
  EXPECT_EQ(runHost(embedding, services, resources, clock), 0);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0],
            "タマリノを起動できませんでした。\n\nMicrosoft Edge WebView2 ランタイムが必要です。"
            "Windows Update を行うか、Microsoft の配布ページから「WebView2 "
            "ランタイム」を入れてから、もう一度開いてください。");
}

TEST_F(Startup, AViewThatFailsInItsOwnWayIsReportedInItsOwnWords) {
  embedding.fail = true;
  embedding.failureText = "接続を用意できませんでした。";
  EXPECT_EQ(runHost(embedding, services, resources, clock), 0);
  EXPECT_EQ(services.messages, (std::vector<std::string>{"接続を用意できませんでした。"}));
}

}  // namespace
}  // namespace tmr
