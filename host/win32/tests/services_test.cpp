#include <gtest/gtest.h>

#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "win32/win32_services.hpp"

namespace tmr {
namespace {

TEST(Win32Services, FoldersAreTheUsersKnownFoldersWithJapaneseNamesKept) {
  Win32Services services;
  const UserFolders user = services.userFolders();
  EXPECT_TRUE(fs::is_directory(user.documents)) << utf8Of(user.documents);
  EXPECT_FALSE(user.home.empty());
  EXPECT_EQ(user.localAppData, fs::path(_wgetenv(L"LOCALAPPDATA")));
  EXPECT_TRUE(fs::is_regular_file(user.executable));
  EXPECT_EQ(user.executable.extension(), ".exe");

  const Folders folders = foldersFor(user);
  EXPECT_EQ(folders.data, user.documents / L"タマリノデータ");
  EXPECT_EQ(folders.legacy, user.executable.parent_path() / L"データ");
  EXPECT_EQ(folders.cache, user.localAppData / L"Tamarino");
  EXPECT_EQ(utf8NameOf(folders.data), "タマリノデータ");
  EXPECT_GE(services.dpi(), 96u);
}

TEST(Win32Services, ArgumentsAreQuotedSoTheProgramReadsThemBack) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"C:\\Users\\山田 太郎\\Documents", L"\"C:\\Users\\山田 太郎\\Documents\""},
      {L"C:\\with space\\", L"\"C:\\with space\\\\\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"no\\quote\\here", L"no\\quote\\here"},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(quotedArgument(argument), quoted);
  EXPECT_EQ(commandLine({L"explorer.exe", L"C:\\a b"}), L"explorer.exe \"C:\\a b\"");
}

TEST(Win32Services, OnlyWebAddressesGoToTheBrowser) {
  for (const char* uri : {"https://www.nta.go.jp/", "http://example.com/a b"}) {
    EXPECT_TRUE(isWebAddress(uri)) << uri;
  }
  for (const char* uri : {"HTTPS://www.nta.go.jp/", "file:///C:/Windows/System32/calc.exe",
                          "javascript:alert(1)", "C:\\Windows\\notepad.exe", "https:x", ""}) {
    EXPECT_FALSE(isWebAddress(uri)) << uri;
  }
}

}  // namespace
}  // namespace tmr
