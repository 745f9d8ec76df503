// The real built page in the GTK/WebKit view, started through the host's own start-up: the proof
// that the screens work in the engine Linux users have. One test per screen; see real_page.hpp.
#include "real_page.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tmr {
namespace {

using testing::RealPage;
using testing::slurp;

// Sets a field as typing or choosing would, so the page's listeners run.
constexpr const char* kSetField = R"js(
  const set = (id, v) => {
    const el = document.getElementById(id);
    el.value = v;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
)js";

TEST(RealPage, AnEntryAddedThroughTheFormIsInRecordsJsonAndBackAfterARestart) {
  RealPage app;
  auto added = app.start(std::string(kSetField) + R"js(
    document.querySelector('#tabs [data-tab="ledger"]').click();
    document.querySelector('[data-kind="expense"]').click();
    set('eDate', document.getElementById('year').value + '-03-04');
    set('eSource', 'AIツール利用料');
    set('eMemo', 'WebKitで追加');
    set('eAmt', '3000');
    set('eRatio', '50');
    const line = document.getElementById('calcLine').textContent;
    const saved = window.__nativeSaved;
    window.__nativeSaved = (ok, message) => {
      saved(ok, message);
      report('saved', ok + '|' + line + '|' + document.getElementById('calcLine').textContent + '|' +
        document.getElementById('ledgerBody').innerText.replace(/\s+/g, ' '));
    };
    document.getElementById('entryForm').requestSubmit();
  )js",
                         "saved");
  EXPECT_EQ(added.status, 0);
  ASSERT_TRUE(added.finished) << "no save callback; page errors:\n" << added.errors;
  EXPECT_EQ(added.errors, "");
  const std::string& report = added.reports["saved"];
  EXPECT_TRUE(report.starts_with("true|経費にするのは 1,500円|保存しました。|")) << report;
  EXPECT_NE(report.find("WebKitで追加"), std::string::npos) << report;

  const std::string records = slurp(app.dataFolder() / "records.json");
  EXPECT_NE(records.find("\"memo\": \"WebKitで追加\""), std::string::npos) << records;
  EXPECT_NE(records.find("\"amount\": 3000"), std::string::npos);
  EXPECT_NE(records.find("\"ratio\": 50"), std::string::npos);

  auto again = app.start(R"js(
    document.querySelector('#tabs [data-tab="ledger"]').click();
    report('rows', document.getElementById('ledgerCount').textContent + '|' +
      document.getElementById('ledgerBody').innerText.replace(/\s+/g, ' ') + '|' +
      document.getElementById('fExpense').textContent);
  )js",
                         "rows");
  ASSERT_TRUE(again.finished) << again.errors;
  const std::string& rows = again.reports["rows"];
  EXPECT_TRUE(rows.starts_with("1件|")) << rows;
  EXPECT_NE(rows.find("WebKitで追加"), std::string::npos) << rows;
  EXPECT_TRUE(rows.ends_with("|1,500円")) << rows;
}

// WebKit's own decoder is the one Linux users have: a Shift_JIS export dropped on the import reads
// as Japanese, and the ticked rows reach records.json with their import keys.
TEST(RealPage, AShiftJisExportDroppedOnTheImportIsReadAndAdded) {
  std::string bytes = slurp(std::filesystem::path(TMR_MF_FIXTURES) / "mf-2026-01-sjis.csv");
  ASSERT_FALSE(bytes.empty());
  std::string list = "[";
  for (unsigned char c : bytes) list += std::to_string(c) + ",";
  list += "]";
  RealPage app;
  auto run = app.start("const BYTES = " + list + ";\n" + R"js(
    document.querySelector('#tabs [data-tab="ledger"]').click();
    const file = new File([new Uint8Array(BYTES)], 'mf-2026-01-sjis.csv', { type: 'text/csv' });
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(drop, 'dataTransfer', { value: { files: [file], types: ['Files'], dropEffect: '' } });
    document.getElementById('mfDrop').dispatchEvent(drop);
    const body = document.getElementById('mfBody');
    for (let i = 0; i < 400 && !body.rows.length; i++) await new Promise((r) => setTimeout(r, 50));
    const year = document.getElementById('mfYear');
    year.value = '2026';
    year.dispatchEvent(new Event('change', { bubbles: true }));
    const preview = body.textContent.replace(/\s+/g, ' ');
    const saved = window.__nativeSaved;
    window.__nativeSaved = (ok, message) => {
      saved(ok, message);
      report('added', ok + '|' + document.getElementById('mfMsg').textContent + '|' + preview);
    };
    for (const box of body.querySelectorAll('input[type=checkbox]')) {
      if (!box.checked) box.click();
    }
    document.getElementById('mfAdd').click();
  )js",
                       "added");
  ASSERT_TRUE(run.finished) << "no save callback; page errors:\n" << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string& report = run.reports["added"];
  EXPECT_TRUE(report.starts_with("true|")) << report;
  EXPECT_NE(report.find("タクシー 東西交通"), std::string::npos) << report;
  EXPECT_NE(report.find("Adobe Creative Cloud"), std::string::npos) << report;
  const std::string records = slurp(app.dataFolder() / "records.json");
  EXPECT_NE(records.find("\"mfId\""), std::string::npos) << records;
  EXPECT_NE(records.find("タクシー 東西交通"), std::string::npos) << records;
}

// One attach in the real app: the open dialog is answered by the test, the copy lands under
// 証憑/<year>/ with its history line, and the saved entry in records.json names it.
TEST(RealPage, AFileAttachedInTheFormIsKeptUnderTheEvidenceFolderAndNamedByTheSavedEntry) {
  RealPage app;
  const fs::path chosen = app.dataFolder().parent_path().parent_path() / "Downloads" / "請求書.pdf";
  testing::spit(chosen, "abc");
  app.services().openAnswer = {chosen};
  auto run = app.start(std::string(kSetField) + R"js(
    document.querySelector('#tabs [data-tab="ledger"]').click();
    document.querySelector('[data-kind="expense"]').click();
    const year = document.getElementById('year').value;
    set('eDate', year + '-03-04');
    set('eSource', 'AIツール利用料');
    set('eAmt', '3000');
    const attached = window.__nativeAttached;
    window.__nativeAttached = (req, files, message) => {
      attached(req, files, message);
      if (!files) return report('saved', 'failed|' + message);
      const f = files[0] || {};
      const shown = document.getElementById('attachList').innerText.replace(/\s+/g, ' ').trim();
      const saved = window.__nativeSaved;
      window.__nativeSaved = (ok) => {
        saved(ok);
        report('saved', [ok, year, files.length, f.path, f.name, f.size, f.sha256, shown].join('|'));
      };
      document.getElementById('entryForm').requestSubmit();
    };
    document.getElementById('attachBtn').click();
  )js",
                       "saved");
  ASSERT_TRUE(run.finished) << "no save callback; page errors:\n" << run.errors;
  EXPECT_EQ(run.errors, "");
  ASSERT_EQ(app.services().openDialogs.size(), 1u);

  const std::string& report = run.reports["saved"];
  const std::string year = report.substr(report.find('|') + 1, 4);
  const std::string path = "証憑/" + year + "/" + year + "0304_3000_AIツール利用料_請求書.pdf";
  const std::string sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(report,
            "true|" + year + "|1|" + path + "|請求書.pdf|3|" + sha + "|請求書.pdf 3 B 外す");

  EXPECT_EQ(slurp(app.dataFolder() / path), "abc");
  EXPECT_EQ(slurp(chosen), "abc") << "the chosen file is copied, not moved";
  const std::string history = slurp(app.dataFolder() / "証憑" / "履歴.csv");
  EXPECT_NE(history.find(",添付," + path + ",3," + sha), std::string::npos) << history;
  const std::string records = slurp(app.dataFolder() / "records.json");
  EXPECT_NE(records.find("\"path\": \"" + path + "\""), std::string::npos) << records;
  EXPECT_NE(records.find("\"sha256\": \"" + sha + "\""), std::string::npos) << records;
}

}  // namespace
}  // namespace tmr

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("host_real_page_tests: no display; run under xvfb-run\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}
