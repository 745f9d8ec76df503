// The GTK side of the save dialog: its filters list the same files as the desktop's own dialog.
#include "gtk/gtk_services.hpp"

#include <gtest/gtest.h>

namespace tmr {
namespace {

bool lists(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME);
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

TEST(SaveDialogFilter, MatchesNamesWithoutRegardToLetterCase) {
  struct Case {
    FileFilter filter;
    const char* name;
    bool listed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"CSV ファイル", "*.csv"}, "tamarino_2026.csv", true},
           {{"CSV ファイル", "*.csv"}, "DATA.CSV", true},
           {{"CSV ファイル", "*.csv"}, "帳簿.Csv", true},
           {{"CSV ファイル", "*.csv"}, "backup.json", false},
           {{"CSV ファイル", "*.csv"}, "csv", false},
           {{"JSON ファイル", "*.Json"}, "b.JSON", true},
           {{"すべてのファイル", "*.*"}, "no-extension", true},
           {{"すべてのファイル", "*.*"}, "a.csv", true},
       }) {
    GtkFileFilter* filter = GTK_FILE_FILTER(g_object_ref_sink(newFileFilter(c.filter)));
    EXPECT_STREQ(gtk_file_filter_get_name(filter), c.filter.name.c_str());
    EXPECT_EQ(lists(filter, c.name), c.listed) << c.filter.pattern << " " << c.name;
    g_object_unref(filter);
  }
}

}  // namespace
}  // namespace tmr
