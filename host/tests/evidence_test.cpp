#include "core/evidence/evidence.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/base/json.hpp"
#include "core/bridge/bridge.hpp"
#include "core/evidence/evidence_store.hpp"
#include "fake_platform.hpp"

namespace tmr {
namespace {

using testing::FakeServices;
using testing::FakeView;
using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::u8path;

// SHA-256 of "abc" and of no bytes (FIPS 180-2 test vectors).
constexpr std::string_view kAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view kEmpty =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

const LocalTime kNow{2026, 10, 31, 13, 4, 5};

// A symbolic link to a file or folder; false where none can be made. Windows lets a user make one
// in developer mode; wine's CreateSymbolicLinkW makes nothing, but wine can start Unix programs,
// and a Unix link is what a link in its drives is.
bool makeLink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  const bool folder = fs::is_directory(target, ec);
#ifdef _WIN32
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (folder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  CreateSymbolicLinkW(link.c_str(), target.c_str(), flags);
  if (fs::exists(fs::symlink_status(link, ec))) return true;
  using UnixName = char*(CDECL*)(LPCWSTR);
  auto unixName = reinterpret_cast<UnixName>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
  if (!unixName) return false;
  char* from = unixName(target.c_str());
  char* to = unixName(link.c_str());
  if (!from || !to) return false;
  std::wstring command =
      L"Z:\\bin\\ln -s " + pathFromUtf8(from).wstring() + L" " + pathFromUtf8(to).wstring();
  HeapFree(GetProcessHeap(), 0, from);
  HeapFree(GetProcessHeap(), 0, to);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int i = 0; i < 200 && !fs::exists(fs::symlink_status(link, ec)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(fs::symlink_status(link, ec));
#else
  if (folder) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  return !ec;
#endif
}

struct Evidence : ::testing::Test {
  TempDir dir;
  fs::path data = dir.path() / "data";
  fs::path outside = dir.path() / "downloads";
  AttachFields fields{"2026-10-31", "110000", "ドメイン屋"};

  fs::path source(std::string_view name, std::string_view bytes) {
    spit(outside / u8path(name), bytes);
    return outside / u8path(name);
  }
  std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_regular_file()) found.push_back(fs::relative(it->path(), data));
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST(EvidenceNames, PartsBecomeSafeForEveryCommonFileSystem) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string safe;
  };
  const std::string longStem(300, 'a');
  for (const Case& c : std::initializer_list<Case>{
           {"receipt.pdf", 200, "receipt.pdf"},
           {"../../etc/passwd", 200, "_.._etc_passwd"},
           {"..", 200, ""},
           {".hidden. ", 200, "hidden"},
           {"a\\b/c:d*e?f\"g<h>i|j", 200, "a_b_c_d_e_f_g_h_i_j"},
           {std::string("line\nbreak\ttab\x7f\0nul", 19), 200, "line_break_tab__nul"},
           {"evil\u202Efdp.exe", 200, "evilfdp.exe"},
           {"bad\xFF\xC0utf8", 200, "bad__utf8"},
           {"CON", 200, "_CON"},
           {"nul.txt", 200, "_nul.txt"},
           {"Com1 .pdf", 200, "_Com1 .pdf"},
           {"LPT²", 200, "_LPT²"},
           {"CONSOLE.txt", 200, "CONSOLE.txt"},
           {longStem + ".pdf", 200, std::string(196, 'a') + ".pdf"},
           {"領収書領収書.pdf", 13, "領収書.pdf"},
           {"株式会社", 10, "株式会"},
           // Every cut keeps the rules: no trailing dot after the reserved-name prefix, no
           // extension left alone as a hidden name.
           {"NUL.\x06", 5, "_NU._"},
           {"CON.x", 5, "_CO.x"},
           {"日本.pdf", 5, "日"},
           {"ab .pdf", 5, "a.pdf"},
       }) {
    EXPECT_EQ(safeNamePart(c.text, c.max), c.safe) << c.text;
  }
}

TEST(EvidenceNames, DateAmountPartyAndOriginalName) {
  AttachFields f{"2026-10-31", "110000", "Stripe, Inc."};
  EXPECT_EQ(evidenceFileName(f, "invoice.pdf"), "20261031_110000_Stripe, Inc_invoice.pdf");
  f.party = "  ";
  EXPECT_EQ(evidenceFileName(f, "a.pdf"), "20261031_110000_a.pdf") << "an empty party is left out";
  EXPECT_EQ(evidenceFileName(f, ".."), "20261031_110000_ファイル");
  f.amount = "000120";
  EXPECT_EQ(evidenceFileName(f, "a.pdf"), "20261031_120_a.pdf");
  for (const char* amount : {"", "0", "-5", "12.5", "1e3"}) {
    EXPECT_FALSE(evidenceFileName({"2026-10-31", amount, ""}, "a")) << amount;
  }
  for (const char* date : {"", "2026-13-01", "2026-1-01", "26-01-01", "2026/01/01", "2026-01-00"}) {
    EXPECT_FALSE(evidenceFileName({date, "1", ""}, "a")) << date;
  }
  std::string name =
      *evidenceFileName({"2026-01-05", "1", std::string(100, 'p')}, std::string(400, 'o') + ".pdf");
  EXPECT_EQ(name.size(), 200u);
  EXPECT_TRUE(name.ends_with("o.pdf"));
  name = *evidenceFileName({"2026-01-05", "1", ""}, "CON." + std::string(300, 'a') + ".x");
  EXPECT_EQ(name, "20260105_1__CON." + std::string(182, 'a') + ".x");
}

// What every name must be: one path component of valid UTF-8 within the limit, not hidden, not
// changed by Windows (no trailing dot or blank) and not a device.
void expectSafeName(const std::string& name, std::size_t max, const std::string& from) {
  SCOPED_TRACE(::testing::PrintToString(from) + " max " + std::to_string(max));
  EXPECT_LE(name.size(), max);
  EXPECT_TRUE(isJsonText("\"" + name + "\"")) << "valid UTF-8 without control characters";
  EXPECT_EQ(name.find_first_of(std::string("/\\:*?\"<>|\0", 10)), std::string::npos);
  if (name.empty()) return;
  EXPECT_NE(name.front(), '.');
  EXPECT_NE(name.front(), ' ');
  EXPECT_NE(name.back(), '.');
  EXPECT_NE(name.back(), ' ');
  EXPECT_EQ(safeNamePart(name, max), name) << "a safe name is kept as it is, so it is no device";
}

TEST(EvidenceNames, RandomNamesAlwaysKeepTheRules) {
  const std::vector<std::string> pieces = {"CON",    "nul",  "Com1", "LPT¹",   "aux",      ".", ".",
                                           " ",      "..",   "日本", "領収書", "pdf",      "x", "a",
                                           "_",      "\x06", "\x7f", "\xff",   "\xe6\x97", "/", ":",
                                           "\u202e", "😀",    "é",    "A",      "0"};
  std::mt19937 random(2026);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = random() % 12; n > 0; --n) text += pieces[random() % pieces.size()];
    if (random() % 8 == 0) text += std::string(random() % 300, "ab.日"[random() % 3]);
    const std::size_t max = 1 + random() % 40;
    expectSafeName(safeNamePart(text, max), max, text);
    if (std::optional<std::string> name = evidenceFileName({"2026-01-05", "1", text}, text)) {
      expectSafeName(*name, 200, text);
    }
  }
}

TEST_F(Evidence, AttachCopiesWithHashAndHistoryAndNeverOverwrites) {
  const fs::path a = source("receipt.pdf", "abc");
  AttachResult first = attachFiles(data, fields, {a, source("empty.txt", "")}, kNow);
  ASSERT_FALSE(first.error) << first.error->text;
  ASSERT_EQ(first.files.size(), 2u);
  EXPECT_EQ(first.files[0].path, "証憑/2026/20261031_110000_ドメイン屋_receipt.pdf");
  EXPECT_EQ(first.files[0].name, "receipt.pdf");
  EXPECT_EQ(first.files[0].size, 3u);
  EXPECT_EQ(first.files[0].sha256, kAbc);
  EXPECT_EQ(first.files[1].sha256, kEmpty);
  EXPECT_EQ(slurp(data / u8path(first.files[0].path)), "abc");

  // The same name twice more: numbered copies, the first one untouched.
  spit(a, "changed");
  AttachResult second = attachFiles(data, fields, {a, a}, kNow);
  ASSERT_FALSE(second.error);
  EXPECT_EQ(second.files[0].path, "証憑/2026/20261031_110000_ドメイン屋_receipt_2.pdf");
  EXPECT_EQ(second.files[1].path, "証憑/2026/20261031_110000_ドメイン屋_receipt_3.pdf");
  EXPECT_EQ(slurp(data / u8path(first.files[0].path)), "abc");
  EXPECT_EQ(filesUnder(evidenceFolder(data)).size(), 5u) << "no temporary file is left";

  std::string history = slurp(historyPath(data));
  EXPECT_TRUE(history.starts_with("\xEF\xBB\xBF日時,操作,パス,サイズ,SHA-256,移動先\r\n"));
  std::vector<HistoryLine> lines = readHistory(data);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].time.starts_with("2026-10-31T13:04:05")) << lines[0].time;
  EXPECT_EQ(lines[0].time.size(), 25u) << "with the offset from UTC";
  EXPECT_EQ(lines[0].action, "添付");
  EXPECT_EQ(lines[0].path, first.files[0].path);
  EXPECT_EQ(lines[0].size, 3u);
  EXPECT_EQ(lines[0].sha256, kAbc);
  EXPECT_EQ(lines[3].path, second.files[1].path);
}

// Names that Windows refuses (devices, colons) or changes (trailing dots and blanks) in the
// party or the original name: the file on disk carries exactly the recorded name, and the check
// finds every file.
TEST_F(Evidence, FilesOnDiskCarryExactlyTheRecordedNames) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"a:b", "receipt.pdf"}, {"CON", "x.pdf"}, {"会社. ", "y .pdf"}, {"NUL.", "z.pdf"}};
#ifndef _WIN32  // names no Windows program can hand over
  cases.insert(cases.end(), {{"p", "CON.pdf"}, {"p", "a:b.pdf"}, {"p", "end. "}});
#endif
  std::set<std::string> recorded;
  for (const auto& [party, original] : cases) {
    AttachResult r = attachFiles(data, {"2026-10-31", "1", party}, {source(original, "x")}, kNow);
    ASSERT_FALSE(r.error) << r.error->text;
    recorded.insert(r.files[0].path.substr(r.files[0].path.rfind('/') + 1));
  }
  std::set<std::string> onDisk;
  for (const auto& entry : fs::directory_iterator(evidenceFolder(data) / "2026")) {
    onDisk.insert(utf8NameOf(entry.path()));
  }
  EXPECT_EQ(onDisk, recorded);
  EXPECT_TRUE(recorded.count("20261031_1_a_b_receipt.pdf"));
  EXPECT_TRUE(recorded.count("20261031_1__CON_x.pdf"));
  VerifyResult v = verifyFiles(data);
  EXPECT_EQ(v.checked, cases.size());
  EXPECT_TRUE(v.changed.empty() && v.missing.empty());
}

TEST_F(Evidence, AFailureKeepsNothingAndNamesTheFile) {
  const fs::path good = source("good.pdf", "abc");
  struct Case {
    std::string label;
    std::vector<fs::path> sources;
    std::uintmax_t max;
    std::string inMessage;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"missing", {good, outside / "gone.pdf"}, 10, "gone.pdf"},
           {"folder", {good, outside}, 10, "downloads"},
           {"too large", {good, source("big.pdf", "12345678901")}, 10, "big.pdf"},
       }) {
    AttachResult r = attachFiles(data, fields, c.sources, kNow, c.max);
    ASSERT_TRUE(r.error) << c.label;
    EXPECT_NE(r.error->text.find(c.inMessage), std::string::npos) << r.error->text;
    EXPECT_TRUE(r.files.empty());
    EXPECT_TRUE(filesUnder(evidenceFolder(data)).empty()) << c.label;
  }
  EXPECT_FALSE(attachFiles(data, fields, {source("exact.pdf", "1234567890")}, kNow, 10).error)
      << "a file of exactly the limit is taken";

  // The real limit, on a sparse file one byte over it.
  const fs::path huge = outside / "huge.bin";
  spit(huge, "");
  fs::resize_file(huge, kEvidenceMaxBytes + 1);
  AttachResult r = attachFiles(data, fields, {huge}, kNow);
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->text.find("100MB"), std::string::npos) << r.error->text;
}

TEST_F(Evidence, AFolderThatCannotBeWrittenGivesTheReason) {
  const fs::path a = source("a.pdf", "abc");
  spit(evidenceFolder(data) / "2026", "a file where the year's folder belongs");
  AttachResult blocked = attachFiles(data, fields, {a}, kNow);
  ASSERT_TRUE(blocked.error);
  EXPECT_NE(blocked.error->text.find("2026"), std::string::npos) << blocked.error->text;

  fs::remove(evidenceFolder(data) / "2026");
  fs::create_directories(evidenceFolder(data) / "2026");
#ifndef _WIN32  // Windows has no folders that refuse new files by an attribute
  fs::permissions(evidenceFolder(data) / "2026", fs::perms::owner_read | fs::perms::owner_exec);
  AttachResult readOnly = attachFiles(data, fields, {a}, kNow);
  ASSERT_TRUE(readOnly.error);
  EXPECT_NE(readOnly.error->text.find("読み取り専用"), std::string::npos);
  fs::permissions(evidenceFolder(data) / "2026", fs::perms::owner_all);
#endif

  // A history that cannot be replaced takes the copies back.
  spit(historyPath(data), "");
  fs::permissions(historyPath(data), fs::perms::owner_read);
  AttachResult noHistory = attachFiles(data, fields, {a}, kNow);
  ASSERT_TRUE(noHistory.error);
  EXPECT_EQ(filesUnder(evidenceFolder(data) / "2026"), std::vector<fs::path>{});
}

TEST_F(Evidence, OnlyFilesInsideTheEvidenceFolderResolve) {
  AttachResult r = attachFiles(data, fields, {source("a.pdf", "abc")}, kNow);
  ASSERT_FALSE(r.error);
  const std::string good = r.files[0].path;
  spit(data / "records.json", "{}");
  spit(outside / "secret.txt", "secret");
  // Links inside the folder that lead out of it, to a file and to a folder.
  if (!makeLink(outside / "secret.txt", evidenceFolder(data) / "2026" / "link.txt") ||
      !makeLink(outside, evidenceFolder(data) / "out") ||
      !makeLink(evidenceFolder(data) / "2026" / u8path(good).filename(),
                evidenceFolder(data) / "inner-link.pdf")) {
    GTEST_SKIP() << "no links can be made here (Windows outside developer mode)";
  }
  EXPECT_TRUE(resolveEvidencePath(data, "証憑/inner-link.pdf")) << "a link that stays inside";
  std::optional<fs::path> resolved = resolveEvidencePath(data, good);
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(fs::equivalent(*resolved, data / u8path(good)));
  for (const std::string& hostile : std::initializer_list<std::string>{
           "", "証憑", "証憑/", "証憑/2026", "records.json", "証憑/../records.json",
           "証憑/2026/../../records.json", "証憑/./2026/a.pdf", "証憑//2026", "/etc/passwd",
           utf8Of(data / u8path(good)), "証憑\\2026\\" + utf8NameOf(u8path(good)),
           // Windows reads these as a stream, a drive, or the
           // name without its trailing dot or blank.
           good + ":stream", "証憑/C:" + good.substr(good.find('/')), good + ".", good + " ",
           "証憑/2026/link.txt", "証憑/out/secret.txt", "証憑/2026/missing.pdf",
           std::string("証憑/2026/a.pdf\0", 16), "../data/" + good, "./" + good,
           "%E8%A8%BC%E6%86%91/2026/a.pdf", "file:///etc/passwd", "証憑/2026/CON.pdf",
           "証憑/2026/a:b.pdf"}) {
    EXPECT_FALSE(resolveEvidencePath(data, hostile)) << hostile;
  }
  // Nothing outside is moved into the retired files, and no history line is written.
  const std::string history = slurp(historyPath(data));
  for (const char* link : {"証憑/2026/link.txt", "証憑/out/secret.txt"}) {
    EXPECT_TRUE(retireFile(data, link, kNow)) << link;
  }
  EXPECT_EQ(slurp(outside / "secret.txt"), "secret");
  EXPECT_EQ(slurp(historyPath(data)), history);
}

TEST_F(Evidence, RetireMovesWithANumberOnAClashAndVerifyFollowsTheHistory) {
  AttachResult r = attachFiles(
      data, fields, {source("a.pdf", "abc"), source("b.pdf", "bbb"), source("c.pdf", "ccc")}, kNow);
  ASSERT_FALSE(r.error);
  const std::string a = r.files[0].path, b = r.files[1].path, c = r.files[2].path;
  const fs::path retired = evidenceFolder(data) / u8path("削除済み");
  spit(retired / u8path(a).filename(), "an older retired file of that name");

  ASSERT_FALSE(retireFile(data, a, kNow));
  EXPECT_FALSE(fs::exists(data / u8path(a)));
  EXPECT_EQ(slurp(retired / u8path("20261031_110000_ドメイン屋_a_2.pdf")), "abc");
  EXPECT_EQ(slurp(retired / u8path(a).filename()), "an older retired file of that name");
  std::vector<HistoryLine> lines = readHistory(data);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].action, "削除済みへ移動");
  EXPECT_EQ(lines[3].path, a);
  EXPECT_EQ(lines[3].sha256, kAbc);
  EXPECT_EQ(lines[3].movedTo, "証憑/削除済み/20261031_110000_ドメイン屋_a_2.pdf");

  for (const std::string& refused :
       {a, std::string("証憑/削除済み/20261031_110000_ドメイン屋_a_2.pdf"),
        std::string("証憑/履歴.csv"), std::string("証憑/../records.json")}) {
    EXPECT_TRUE(retireFile(data, refused, kNow)) << refused;
  }
  EXPECT_EQ(readHistory(data).size(), 4u);

  // b changed, c missing; the retired a is no longer checked.
  spit(data / u8path(b), "bbB");
  fs::remove(data / u8path(c));
  const std::string before = slurp(historyPath(data));
  VerifyResult v = verifyFiles(data);
  EXPECT_EQ(v.checked, 2u);
  EXPECT_EQ(v.changed, std::vector<std::string>{b});
  EXPECT_EQ(v.missing, std::vector<std::string>{c});
  EXPECT_EQ(slurp(data / u8path(b)), "bbB") << "checking changes nothing";
  EXPECT_EQ(slurp(historyPath(data)), before);
}

TEST_F(Evidence, VerifyReadsAHistoryWithQuotedAndForeignLines) {
  AttachResult r =
      attachFiles(data, {"2026-01-05", "5", "A, \"B\""}, {source("x.pdf", "abc")}, kNow);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.files[0].path, "証憑/2026/20260105_5_A, _B__x.pdf");
  std::string history = slurp(historyPath(data));
  EXPECT_NE(history.find("\"証憑/2026/20260105_5_A, _B__x.pdf\""), std::string::npos);
  // Lines the host did not write are skipped; a line cut off by a crash as well.
  history += "メモ,手で書いた行\r\n2026,添付,証憑/2026/none.pdf,12x,abc\n2026,添付,証憑/20";
  spit(historyPath(data), history);
  VerifyResult v = verifyFiles(data);
  EXPECT_EQ(v.checked, 1u);
  EXPECT_TRUE(v.changed.empty());
  EXPECT_TRUE(v.missing.empty());
  EXPECT_EQ(verifyFiles(dir.path() / "empty").checked, 0u);
}

struct EvidenceBridge : Evidence {
  FakeView view;
  FakeServices services;
  HostContext host{data, view, services, [] { return kNow; }, "\n"};

  void send(std::string_view text) {
    onMessage(host, text);
    view.runTasks();
  }
};

TEST_F(EvidenceBridge, AttachAnswersTheRequestWithTheFilesOrTheFailure) {
#ifdef _WIN32  // no quotes or control characters in Windows names; escapes all the same
  services.openAnswer = {
      source("領収書\u2028"
             "1.pdf",
             "abc")};  // a line separator
  const std::string named =
      "\"path\":\"証憑/2026/20261031_110000_x_領収書\\u20281.pdf\",\"name\":\"領収書\\u20281.pdf\"";
#else
  services.openAnswer = {source("領収書 \"1\".pdf", "abc")};
  const std::string named =
      "\"path\":\"証憑/2026/20261031_110000_x_領収書 _1_.pdf\",\"name\":\"領収書 \\\"1\\\".pdf\"";
#endif
  onMessage(host,
            R"({"op":"attach","req":"r1","date":"2026-10-31","amount":"110000","party":"x"})");
  EXPECT_TRUE(services.openDialogs.empty()) << "the dialog opens after the message event";
  view.runTasks();
  ASSERT_EQ(services.openDialogs.size(), 1u);
  EXPECT_EQ(services.openDialogs[0].owner, view.windowHandle());
  EXPECT_EQ(services.openDialogs[0].title, "添付するファイルを選ぶ");
  ASSERT_EQ(view.sent.size(), 1u);
  EXPECT_EQ(view.sent[0], "{\"callback\":\"__nativeAttached\",\"args\":[\"r1\",[{" + named +
                              ",\"size\":3,\"sha256\":\"" + std::string(kAbc) + "\"}]]}");

  services.openAnswer = {};
  send(R"({"op":"attach","req":"r2","date":"2026-10-31","amount":"1","party":""})");
  EXPECT_EQ(view.sent[1], R"({"callback":"__nativeAttached","args":["r2",[]]})");

  services.openAnswer = {outside / "gone.pdf"};
  send(R"({"op":"attach","req":"r3","date":"2026-10-31","amount":"1","party":""})");
  EXPECT_TRUE(view.sent[2].starts_with(
      R"({"callback":"__nativeAttached","args":["r3",null,"読み込めません: )"))
      << view.sent[2];

  services.openAnswer = {source("a.pdf", "abc")};
  send(R"({"op":"attach","req":"r4","date":"","amount":"0"})");
  EXPECT_EQ(services.openDialogs.size(), 3u) << "no dialog without a date and an amount";
  EXPECT_TRUE(
      view.sent[3].starts_with(R"({"callback":"__nativeAttached","args":["r4",null,"日付と金額)"));
}

TEST_F(EvidenceBridge, OpenRetireAndVerifyThroughMessages) {
  AttachResult r = attachFiles(data, fields, {source("a.pdf", "abc")}, kNow);
  ASSERT_FALSE(r.error);
  const std::string path = r.files[0].path;

  send(R"({"op":"openEvidence","path":"証憑/../records.json"})");
  send(R"({"op":"openEvidence","path":"/etc/passwd"})");
  EXPECT_TRUE(services.openedFiles.empty());
  send(R"({"op":"openEvidence","path":")" + path + "\"}");
  EXPECT_EQ(services.openedFiles, std::vector<fs::path>{fs::canonical(data / u8path(path))});

  send(R"({"op":"verifyEvidence"})");
  EXPECT_EQ(view.sent.back(),
            R"({"callback":"__nativeVerified","args":[{"checked":1,"changed":[],"missing":[]}]})");
  send(R"({"op":"retireEvidence","path":")" + path + "\"}");
  EXPECT_FALSE(fs::exists(data / u8path(path)));
  send(R"({"op":"verifyEvidence"})");
  EXPECT_EQ(view.sent.back(),
            R"({"callback":"__nativeVerified","args":[{"checked":0,"changed":[],"missing":[]}]})");
  // A file that is not there any more: the click and the check at start both say so.
  send(R"({"op":"openEvidence","path":")" + path + "\"}");
  EXPECT_EQ(services.openedFiles.size(), 1u);
  EXPECT_EQ(view.sent.back(),
            R"({"callback":"__nativeEvidenceMissing","args":[[")" + path + R"("],false]})");
  AttachResult kept = attachFiles(data, fields, {source("b.pdf", "abc")}, kNow);
  ASSERT_FALSE(kept.error);
  send(R"({"op":"missingEvidence","paths":[")" + path + R"(",")" + kept.files[0].path +
       R"(","証憑/../records.json"]})");
  EXPECT_EQ(view.sent.back(), R"({"callback":"__nativeEvidenceMissing","args":[[")" + path +
                                  R"(","証憑/../records.json"],true]})");
  EXPECT_EQ(verifiedCallback({2, {"証憑/a\"b"}, {"証憑/c"}}),
            R"({"callback":"__nativeVerified","args":[{"checked":2,"changed":["証憑/a\"b"],)"
            R"("missing":["証憑/c"]}]})");
}

}  // namespace
}  // namespace tmr
