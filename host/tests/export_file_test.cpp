#include "core/bridge/export_file.hpp"

#include <gtest/gtest.h>

namespace tmr {
namespace {

TEST(ExportDialog, ExtensionAndFiltersFollowTheSuggestedName) {
  struct Case {
    const char *name, *extension, *filterName, *pattern;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"tamarino_2026.csv", "csv", "CSV ファイル", "*.csv"},
           {"tamarino-backup.2026.json", "json", "JSON ファイル", "*.json"},
           {"Report.Csv", "Csv", "CSV ファイル", "*.Csv"},
           {"noextension", "txt", "TXT ファイル", "*.txt"},
           {"trailing.", "txt", "TXT ファイル", "*.txt"},
           {"dir.d/file", "txt", "TXT ファイル", "*.txt"},
           {"dir.d\\file", "txt", "TXT ファイル", "*.txt"},
           {"", "txt", "TXT ファイル", "*.txt"},
       }) {
    SaveDialogRequest r = exportDialogRequest(c.name, "/data", nullptr);
    EXPECT_EQ(r.defaultExtension, c.extension) << c.name;
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].name, c.filterName) << c.name;
    EXPECT_EQ(r.filters[0].pattern, c.pattern) << c.name;
    EXPECT_EQ(r.filters[1].name, "すべてのファイル");
    EXPECT_EQ(r.filters[1].pattern, "*.*");
    EXPECT_EQ(r.title, "書き出す場所を選ぶ");
    EXPECT_EQ(r.suggestedName, c.name);
    EXPECT_EQ(r.folder, "/data");
  }
}

TEST(ExportDialog, AddsTheDefaultExtensionOnlyToANameWithout) {
  struct Case {
    const char *chosen, *result;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/d/abc", "/d/abc.csv"},
           {"/d/abc.", "/d/abc.csv"},
           {"/d.x/abc", "/d.x/abc.csv"},
           {"/d/abc.txt", "/d/abc.txt"},
           {"/d/abc.CSV", "/d/abc.CSV"},
       }) {
    EXPECT_EQ(withDefaultExtension(c.chosen, "csv"), fs::path(c.result)) << c.chosen;
  }
}

TEST(ExportBytes, PutsOneByteOrderMarkInFrontOfCsvOnly) {
  const std::string bom(kUtf8Bom);
  struct Case {
    const char* path;
    std::string text, bytes;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/d/a.csv", "a,b", bom + "a,b"},
           {"/d/a.CSV", bom + "a,b", bom + "a,b"},
           {"/d/a.json", "{}", "{}"},
           {"/d/a.csv.txt", "a", "a"},
           {"/d/a.csv", "", bom},
       }) {
    EXPECT_EQ(exportBytes(c.path, c.text), c.bytes) << c.path;
  }
}

TEST(DecodeBase64, TakesPaddedStandardTextOnly) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", std::string()},
           {"QQ==", std::string("A")},
           {"QUI=", std::string("AB")},
           {"QUJD", std::string("ABC")},
           {"/+8A", std::string("\xFF\xEF\x00", 3)},
           {"QQ", std::nullopt},        // no padding
           {"QQ=A", std::nullopt},      // a letter after padding
           {"Q===", std::nullopt},      // too much padding
           {"QQ==QUJD", std::nullopt},  // padding before the end
           {"QU-D", std::nullopt},      // the URL alphabet
           {"QUJD\n", std::nullopt},    // a line break
       }) {
    EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace tmr
