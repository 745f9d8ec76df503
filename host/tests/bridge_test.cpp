#include "core/bridge/bridge.hpp"

#include <gtest/gtest.h>

#include "core/store/record_store.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::FakeServices;
using testing::FakeView;
using testing::slurp;
using testing::spit;
using testing::TempDir;

constexpr std::string_view kBody = "\n(function () {})();\n";

// The store script, then the body as its own script.
std::vector<std::string> scripts(std::string store) {
  return {std::move(store), std::string(kBody)};
}

struct Bridge : ::testing::Test {
  TempDir dir;
  FakeView view;
  FakeServices services;
  HeldSave held;
  HostContext host{dir.path(), view,    services, [] { return LocalTime{2026, 1, 5, 9, 0, 0}; },
                   kBody,      nullptr, &held};

  void send(std::string_view text) {
    onMessage(host, text);
    view.runTasks();
  }
  bool nothingHappened() const {
    return view.sent.empty() && services.opened.empty() && services.dialogs.empty() &&
           services.shown.empty() && services.openedFolders.empty() &&
           !fs::exists(recordsPath(dir.path())) && view.documentScripts.empty();
  }
};

TEST_F(Bridge, IgnoresWhatIsNotAKnownMessage) {
  for (const char* text :
       {"not json", "", "[]", "[{\"op\":\"save\",\"data\":\"1\"}]", "{}", "\"save\"",
        "{\"op\":\"unknown\"}", "{\"op\":\"Save\",\"data\":\"1\"}", "{\"op\":7}",
        "{\"op\":\"save\"}", "{\"op\":\"save\",\"data\":{\"a\":1}}",
        "{\"op\":\"open\",\"url\":\"HTTPS://example.com\"}",
        "{\"op\":\"open\",\"url\":\"https:example.com\"}",
        "{\"op\":\"open\",\"url\":\"file:///etc/passwd\"}",
        "{\"op\":\"open\",\"url\":\"javascript:alert(1)\"}",
        "{\"op\":\"open\",\"url\":[\"https://example.com\"]}", "{\"op\":\"open\"}",
        "{\"op\":\"reveal\"} trailing"}) {
    send(text);
    EXPECT_TRUE(nothingHappened()) << text;
  }
}

TEST_F(Bridge, OpensWebAddressesInTheBrowser) {
  send(R"({"op":"open","url":"https://www.e-tax.nta.go.jp/?a=1#x"})");
  send(R"({"op":"open","url":"http://example.com/"})");
  EXPECT_EQ(services.opened, (std::vector<std::string>{"https://www.e-tax.nta.go.jp/?a=1#x",
                                                       "http://example.com/"}));
}

TEST_F(Bridge, SaveWritesAndAnswersAfterTheEventAndFeedsReloads) {
  onMessage(host, R"({"op":"save","data":"{\n \"entries\": [\"\u7d4c\u8cbb\"]\n}"})");
  EXPECT_EQ(slurp(recordsPath(dir.path())), "{\n \"entries\": [\"経費\"]\n}");
  EXPECT_TRUE(view.sent.empty()) << "the callback runs as a posted task";
  view.runTasks();
  EXPECT_EQ(view.sent, std::vector<std::string>{R"({"callback":"__nativeSaved","args":[true]})"});
  EXPECT_EQ(view.documentScripts, scripts("window.__STORE__ = {\n \"entries\": [\"経費\"]\n};\n"));
  EXPECT_EQ(slurp(dailyBackupPath(dir.path(), host.clock())), slurp(recordsPath(dir.path())));
}

TEST_F(Bridge, SavesInPartsBuildOnThePreviousSaveAndAskForTheWholeWhenTheyCannot) {
  const std::string saved = R"({"callback":"__nativeSaved","args":[true]})";
  auto wholeAgain = [](std::string_view id) {
    return R"({"callback":"__nativeSaveWhole","args":[")" + std::string(id) + "\"]}";
  };
  struct Step {
    const char* message;
    const char* records;  // after the step; nullptr: the step asks for the whole document
  };
  const Step steps[] = {
      {R"({"op":"save","id":"1","parts":["{\"entries\": [","\"\u7d4c\"",",2","]}"]})",
       "{\"entries\": [\"経\",2]}"},
      // Part 1 replaced; the parts are numbered in the order of the previous save.
      {R"({"op":"save","id":"2","base":"1","parts":[0,"3",2,3]})", "{\"entries\": [3,2]}"},
      {R"({"op":"save","id":"3","base":"2","parts":[ 0 , 2 ,"" ,1, 3 ]})", "{\"entries\": [,23]}"},
      // Not the held save, or a part it does not have: nothing written, the page resends.
      {R"({"op":"save","id":"4","base":"2","parts":[0,1]})", nullptr},
      {R"({"op":"save","id":"5","base":"3","parts":[0]})", nullptr},
      // Texts alone need no base.
      {R"({"op":"save","id":"6","parts":["{\"entries\":[1]}"]})", "{\"entries\":[1]}"},
      {R"({"op":"save","id":"7","base":"6","parts":[1]})", nullptr},
      // A whole text leaves nothing to build on.
      {R"({"op":"save","id":"8","parts":["{\"entries\":[8]}"]})", "{\"entries\":[8]}"},
      {R"({"op":"save","data":"{\"entries\":[9]}"})", "{\"entries\":[9]}"},
      {R"({"op":"save","id":"10","base":"8","parts":[0]})", nullptr},
      // A hold writes nothing and answers nothing; the next save builds on it.
      {R"({"op":"hold","id":"11","parts":["{\"entries\":[","11","]}"]})", "{\"entries\":[9]}"},
      {R"({"op":"save","id":"12","base":"11","parts":[0,"12",2]})", "{\"entries\":[12]}"},
      // Lists the reader refuses are parts that are not held: the page would wait for an answer.
      {R"({"op":"save","id":"13","parts":[1234567890]})", nullptr},
      {R"({"op":"save","id":"14","base":"12","parts":[-1]})", nullptr},
      {R"({"op":"save","id":"15","parts":[1.5]})", nullptr},
      {R"({"op":"save","id":"16","parts":[["x"]]})", nullptr},
      {R"({"op":"save","id":"17","parts":"x"})", nullptr},
  };
  for (const Step& step : steps) {
    const std::string before = slurp(recordsPath(dir.path()));
    view.sent.clear();
    send(step.message);
    if (std::string_view(step.message).starts_with(R"({"op":"hold")")) {
      EXPECT_EQ(slurp(recordsPath(dir.path())), step.records) << step.message;
      EXPECT_TRUE(view.sent.empty()) << step.message;
    } else if (std::string_view(step.message).find("\"id\":\"3\"") != std::string_view::npos) {
      // Put together, but not JSON: refused, nothing written.
      EXPECT_EQ(slurp(recordsPath(dir.path())), before) << step.message;
      EXPECT_EQ(view.sent, std::vector<std::string>{refusedCallback("3")});
    } else if (step.records) {
      EXPECT_EQ(slurp(recordsPath(dir.path())), step.records) << step.message;
      EXPECT_EQ(view.sent, std::vector<std::string>{saved}) << step.message;
    } else {
      EXPECT_EQ(slurp(recordsPath(dir.path())), before) << step.message;
      const std::string id(JsonObject::parse(step.message)->text("id").value_or(""));
      EXPECT_EQ(view.sent, std::vector<std::string>{wholeAgain(id)}) << step.message;
    }
  }
  EXPECT_EQ(view.documentScripts, scripts("window.__STORE__ = {\"entries\":[12]};\n"));
  // After a list that was refused, nothing is held to build on.
  view.sent.clear();
  send(R"({"op":"save","id":"18","base":"12","parts":[0]})");
  EXPECT_EQ(view.sent, std::vector<std::string>{wholeAgain("18")});
}

// A save that is not a store document changes nothing on disk, and the page is told.
TEST_F(Bridge, RefusesToWriteWhatIsNotAStoreDocument) {
  const std::string good = "{\n \"entries\": [1],\n \"settings\": {}\n}";
  send(R"({"op":"save","data":"{\n \"entries\": [1],\n \"settings\": {}\n}"})");
  ASSERT_EQ(slurp(recordsPath(dir.path())), good);
  const std::string backup = slurp(dailyBackupPath(dir.path(), host.clock()));
  ASSERT_EQ(backup, good);
  struct Case {
    const char* what;
    std::string message, id;
  };
  const std::vector<Case> cases = {
      {"parts without the closing part",
       R"({"op":"save","id":"1","parts":["{\"entries\":[{\"a\":1}"]})", "1"},
      {"a list", R"({"op":"save","data":"[1,2,3]"})", ""},
      {"null", R"({"op":"save","data":"null"})", ""},
      {"an empty text", R"({"op":"save","data":""})", ""},
      {"an object without entries", R"({"op":"save","data":"{\"settings\":{}}"})", ""},
      {"entries that are not a list", R"({"op":"save","data":"{\"entries\":{}}"})", ""},
      {"the last of repeated entries counts",
       R"({"op":"save","data":"{\"entries\":[],\"entries\":null}"})", ""},
      {"settings that are not an object",
       R"({"op":"save","data":"{\"entries\":[],\"settings\":[]}"})", ""},
      {"trailing text", R"({"op":"save","id":"2","parts":["{\"entries\":[]}", "x"]})", "2"},
  };
  for (const Case& c : cases) {
    view.sent.clear();
    send(c.message);
    EXPECT_EQ(slurp(recordsPath(dir.path())), good) << c.what;
    EXPECT_EQ(slurp(dailyBackupPath(dir.path(), host.clock())), backup) << c.what;
    EXPECT_EQ(view.sent, std::vector<std::string>{refusedCallback(c.id)}) << c.what;
  }
  EXPECT_EQ(view.documentScripts, scripts("window.__STORE__ = " + good + ";\n"))
      << "a reload keeps the last saved document";
  EXPECT_EQ(refusedCallback("7"), R"({"callback":"__nativeSaved","args":[false,")" +
                                      std::string(kRefusedSave) + R"(","7"]})");
  // Escaped keys are read as the page's JSON.parse reads them.
  send(R"({"op":"save","data":"{\"entr\\u0069es\":[2]}"})");
  EXPECT_EQ(slurp(recordsPath(dir.path())), "{\"entr\\u0069es\":[2]}");
}

TEST_F(Bridge, AFailedSaveAnswersFalseWithTheErrorAsAStringLiteral) {
  spit(recordsPath(dir.path()), "{}");
  fs::permissions(recordsPath(dir.path()), fs::perms::owner_read);
  send(R"({"op":"save","data":"{\"entries\":[]}"})");
  ASSERT_EQ(view.sent.size(), 1u);
  const std::string& message = view.sent[0];
  EXPECT_TRUE(message.starts_with(R"({"callback":"__nativeSaved","args":[false,")")) << message;
  EXPECT_NE(message.find("records.json"), std::string::npos);
  EXPECT_TRUE(message.ends_with("\"]}"));
  EXPECT_TRUE(view.documentScripts.empty()) << "a reload keeps the last saved document";
}

TEST_F(Bridge, AFailedBackupStillFeedsReloadsWithTheWrittenRecords) {
  spit(testing::u8path(utf8Of(dailyBackupPath(dir.path(), host.clock())) + ".tmp/blocker"), "");
  send(R"({"op":"save","data":"{\"entries\":[2]}"})");
  ASSERT_EQ(view.sent.size(), 1u);
  EXPECT_TRUE(view.sent[0].starts_with(R"({"callback":"__nativeSaved","args":[false,")"));
  EXPECT_EQ(view.documentScripts, scripts("window.__STORE__ = {\"entries\":[2]};\n"));
}

// The new document reaches later loads before the day's copy is written (the copy asks the
// clock), so a reload in between does not start from the older one.
TEST_F(Bridge, ReloadsGetTheSavedDocumentBeforeTheDaysCopyIsWritten) {
  std::size_t tasksWhenCopying = 0;
  HostContext copying = host;
  copying.clock = [&] {
    std::lock_guard lock(view.tasksMutex);
    tasksWhenCopying = view.tasks.size();
    return LocalTime{2026, 1, 5, 9, 0, 0};
  };
  onMessage(copying, R"({"op":"save","data":"{\"entries\":[3]}"})");
  EXPECT_EQ(tasksWhenCopying, 1u) << "the reload scripts were not handed over first";
  view.runTasks();
  EXPECT_EQ(view.documentScripts, scripts("window.__STORE__ = {\"entries\":[3]};\n"));
  EXPECT_EQ(view.sent.back(), R"({"callback":"__nativeSaved","args":[true]})");
}

TEST(SavedCallback, EscapesTheErrorText) {
  EXPECT_EQ(savedCallback(Error{"a \"b\" c:\\d\n\x01\xFF"}),
            R"({"callback":"__nativeSaved","args":[false,"a \"b\" c:\\d\n\u0001\ufffd"]})");
}

TEST_F(Bridge, ExportAsksAfterTheEventAndAppliesTheByteOrderMarkRule) {
  struct Case {
    const char* chosen;
    std::string text, written;
  };
  const std::string bom = "\xEF\xBB\xBF";
  for (const Case& c : std::initializer_list<Case>{
           {"a.csv", "x,y\n", bom + "x,y\n"},
           {"b.CSV", bom + "x,y\n", bom + "x,y\n"},
           {"c.csv", "{\"s\":1}", bom + "{\"s\":1}"},
           {"d.json", "{\"s\":1}", "{\"s\":1}"},
           {"e.json", bom + "{}", bom + "{}"},
       }) {
    view.sent.clear();
    services.dialogAnswer = dir.path() / c.chosen;
    std::string escaped;
    for (char ch : c.text) {
      if (ch == '"') {
        escaped += "\\\"";
      } else if (ch == '\n') {
        escaped += "\\n";
      } else {
        escaped += ch;
      }
    }
    const std::size_t before = services.dialogs.size();
    onMessage(host, R"({"op":"export","name":"tamarino_2026.csv","text":")" + escaped + "\"}");
    EXPECT_EQ(services.dialogs.size(), before) << "the dialog opens after the message event";
    view.runTasks();
    EXPECT_EQ(services.dialogs.size(), before + 1);
    EXPECT_EQ(slurp(dir.path() / c.chosen), c.written) << c.chosen;
    EXPECT_EQ(view.sent,
              std::vector<std::string>{R"({"callback":"__nativeExported","args":[true]})"});
  }
  const SaveDialogRequest& request = services.dialogs.back();
  EXPECT_EQ(request.owner, view.windowHandle());
  EXPECT_EQ(request.folder, dir.path());
  EXPECT_EQ(request.suggestedName, "tamarino_2026.csv");
}

TEST_F(Bridge, ExportCancelledGetsNoAnswerAndAFailedWriteGetsFalse) {
  services.dialogAnswer = std::nullopt;
  send(R"({"op":"export","name":"a.csv","text":"x"})");
  EXPECT_EQ(services.dialogs.size(), 1u);
  EXPECT_TRUE(view.sent.empty());

  services.dialogAnswer = dir.path() / "missing-folder" / "a.csv";
  send(R"({"op":"export","name":"a.csv","text":"x"})");
  EXPECT_EQ(view.sent,
            std::vector<std::string>{R"({"callback":"__nativeExported","args":[false]})"});
}

// Shift_JIS "売上,1" for an accounting program: written as sent, no byte-order mark; text that is
// not base64 opens no dialog and is answered as a failure.
TEST_F(Bridge, ExportOfBase64BytesWritesThemAsTheyAre) {
  services.dialogAnswer = dir.path() / "shiwake_yayoi_2026.csv";
  send(R"({"op":"export","name":"shiwake_yayoi_2026.csv","base64":"lISP4ywxDQo="})");
  EXPECT_EQ(slurp(dir.path() / "shiwake_yayoi_2026.csv"), "\x94\x84\x8F\xE3,1\r\n");
  EXPECT_EQ(view.sent,
            std::vector<std::string>{R"({"callback":"__nativeExported","args":[true]})"});
  EXPECT_EQ(services.dialogs.back().filters[0].pattern, "*.csv");

  view.sent.clear();
  const std::size_t before = services.dialogs.size();
  send(R"({"op":"export","name":"a.csv","base64":"lISP4*wx"})");
  EXPECT_EQ(services.dialogs.size(), before);
  EXPECT_EQ(view.sent,
            std::vector<std::string>{R"({"callback":"__nativeExported","args":[false]})"});
}

TEST_F(Bridge, RevealShowsRecordsOrTheFolderBeforeTheFirstSave) {
  send(R"({"op":"reveal"})");
  EXPECT_EQ(services.openedFolders, std::vector<fs::path>{dir.path()});
  EXPECT_TRUE(services.shown.empty());
  spit(recordsPath(dir.path()), "{}");
  send(R"({"op":"reveal"})");
  EXPECT_EQ(services.shown, std::vector<fs::path>{recordsPath(dir.path())});
}

TEST(BridgeScripts, TheStoreAloneWithTheDocumentUnchangedThenTheBody) {
  EXPECT_EQ(
      bridgeScripts("{\"a\": \"</script>\"}", "\nbody();"),
      (std::vector<std::string>{"window.__STORE__ = {\"a\": \"</script>\"};\n", "\nbody();"}));
  EXPECT_EQ(bridgeScripts("null", kBody), scripts("window.__STORE__ = null;\n"));
}

// A large records.json is touched once at start: the store script reuses the buffer it was read
// into instead of copying ten megabytes into fresh memory.
TEST(BridgeScripts, TheStoreScriptIsBuiltInTheBufferTheRecordsWereReadInto) {
  TempDir dir;
  spit(recordsPath(dir.path()), std::string(1 << 20, ' ') + "{}");
  std::string text = loadInitialJSON(dir.path(), LocalTime{2026, 1, 5, 9, 0, 0});
  const char* buffer = text.data();
  std::vector<std::string> both = bridgeScripts(std::move(text), kBody);
  EXPECT_EQ(both[0].data(), buffer);
  EXPECT_TRUE(both[0].starts_with("window.__STORE__ = "));
  EXPECT_TRUE(both[0].ends_with("{};\n"));
}

}  // namespace
}  // namespace tmr

namespace tmr {
namespace {

// Each kind of file dialog opens where the user last saved that kind, in this run and the next;
// the first time, and when that folder is gone, in the data folder.
TEST(FolderMemory, EachKindOfDialogOpensWhereTheUserLastChoseIt) {
  TempDir dir;
  const fs::path data = dir.path() / "data", memoryFile = dir.path() / "app" / "folders.json";
  const fs::path usb = dir.path() / "usb", synced = dir.path() / "synced",
                 drive = dir.path() / "drive";
  for (const fs::path& folder : {data, usb, synced, drive}) fs::create_directories(folder);
  FakeView view;
  FakeServices services;
  auto run = [&](FolderMemory& memory, std::string_view message) {
    HostContext host{data,    view,    services, [] { return LocalTime{2026, 1, 5, 9, 0, 0}; },
                     kBody,   nullptr, nullptr,  nullptr,
                     nullptr, &memory};
    onMessage(host, message);
    view.runTasks();
  };
  const std::string csv = R"({"op":"export","name":"tamarino_2026.csv","text":"x"})";
  const std::string backup =
      R"({"op":"export","name":"tamarino_backup_2026-01-05.json","text":"{}"})";
  const std::string full = R"({"op":"fullBackup","data":"{}"})";
  {
    FolderMemory memory(memoryFile);
    services.dialogAnswer = usb / "a.csv";
    run(memory, csv);
    EXPECT_EQ(services.dialogs.back().folder, data) << "the first time";
    services.dialogAnswer = synced / "b.json";
    run(memory, backup);
    EXPECT_EQ(services.dialogs.back().folder, data) << "each kind of its own";
    services.dialogAnswer = std::nullopt;  // cancelled: nothing remembered
    run(memory, csv);
    EXPECT_EQ(services.dialogs.back().folder, usb);
    run(memory, backup);
    EXPECT_EQ(services.dialogs.back().folder, synced);
    services.folderAnswer = drive;
    run(memory, full);
    EXPECT_EQ(services.folderDialogs.back().folder, data);
  }
  FolderMemory next(memoryFile);  // the next run
  services.folderAnswer = std::nullopt;
  run(next, full);
  EXPECT_EQ(services.folderDialogs.back().folder, drive);
  run(next, R"({"op":"fullRestoreCheck"})");
  EXPECT_EQ(services.folderDialogs.back().folder, drive) << "the backups are where they went";
  run(next, backup);
  EXPECT_EQ(services.dialogs.back().folder, synced);
  fs::remove_all(usb);
  run(next, csv);
  EXPECT_EQ(services.dialogs.back().folder, data) << "a folder that is gone";
  // A file of anything else remembers nothing.
  spit(memoryFile, R"({"csv":"relative/folder","backup":7,"fullBackup":[]})");
  FolderMemory hostile(memoryFile);
  EXPECT_EQ(hostile.folderFor(DialogKind::csv, data), data);
  EXPECT_EQ(hostile.folderFor(DialogKind::backup, data), data);
  EXPECT_EQ(hostile.folderFor(DialogKind::fullBackup, data), data);
}

}  // namespace
}  // namespace tmr
