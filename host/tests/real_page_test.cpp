// The real built page in the GTK/WebKit view, started through the host's own start-up: the proof
// that the screens work in the engine Linux users have. One test per screen; see real_page.hpp.
#include "real_page.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/base/json.hpp"
#include "core/evidence/evidence_store.hpp"
#include "core/files/paths.hpp"

namespace tmr {
namespace {

using testing::RealPage;
using testing::slurp;

// Sets a field as typing or choosing would, so the page's listeners run; fills the entry form.
constexpr const char* kSetField = R"js(
  const set = (id, v) => {
    const el = document.getElementById(id);
    el.value = v;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  };
  // The ledger tab's form filled for an expense of 3,000 yen on 4 March of the selected year.
  const fillExpense = (memo) => {
    document.querySelector('#tabs [data-tab="ledger"]').click();
    document.querySelector('[data-kind="expense"]').click();
    set('eDate', document.getElementById('year').value + '-03-04');
    set('eSource', 'AIツール利用料');
    set('eMemo', memo);
    set('eAmt', '3000');
  };
)js";

// A file's bytes as a script's array literal, for a File made in the page.
std::string jsByteList(const std::string& bytes) {
  std::string list = "[";
  for (unsigned char c : bytes) list += std::to_string(c) + ",";
  return list + "]";
}

// An approved blue year of a few entries: a foreign sale, withholding, a cost at a business share,
// an asset, and a memo that would be markup.
constexpr const char* kBlueYear = R"json({"app": "tamarino", "version": 2,
    "savedAt": "2026-12-01T00:00:00.000Z", "settings": {"bizList": ["ゲーム"],
    "years": {"2026": {"mode": "blue", "applied": true, "blue": 65}}}, "entries": [
    {"id": "i1", "date": "2026-10-12", "kind": "income", "source": "ゲーム・アプリ販売（itch.ioなど）",
     "memo": "投げ銭", "currency": "USD", "foreign": 42, "fx": 149.1, "amount": 6262, "ratio": 100,
     "withholding": 0, "evidence": "", "biz": "ゲーム"},
    {"id": "i2", "date": "2026-11-30", "kind": "income", "source": "コンテンツ販売（noteなど）",
     "memo": "<img src=x onerror=alert(1)>", "currency": "JPY", "foreign": null, "fx": null,
     "amount": 18000, "ratio": 100, "withholding": 1838, "evidence": ""},
    {"id": "x1", "date": "2026-10-20", "kind": "expense", "source": "ドメイン・サーバー", "memo": "",
     "currency": "JPY", "foreign": null, "fx": null, "amount": 1650, "ratio": 100, "withholding": 0,
     "evidence": ""},
    {"id": "x2", "date": "2026-11-05", "kind": "expense", "source": "AIツール利用料", "memo": "a,\"b\"",
     "currency": "JPY", "foreign": null, "fx": null, "amount": 3000, "ratio": 50, "withholding": 0,
     "evidence": "", "biz": "ゲーム"},
    {"id": "pc", "date": "2026-04-15", "kind": "expense", "source": "パソコン・機材", "memo": "ノートPC",
     "currency": "JPY", "foreign": null, "fx": null, "amount": 300000, "ratio": 50, "withholding": 0,
     "evidence": "", "asset": {"method": "teigaku", "life": 4}, "biz": "ゲーム"},
    {"id": "big", "date": "2026-06-01", "kind": "income", "source": "アフィリエイト", "memo": "",
     "currency": "JPY", "foreign": null, "fx": null, "amount": 1000000, "ratio": 100,
     "withholding": 0, "evidence": ""}]})json";

TEST(RealPage, AnEntryAddedThroughTheFormIsInRecordsJsonAndBackAfterARestart) {
  RealPage app;
  auto added = app.start(std::string(kSetField) + R"js(
    fillExpense('WebKitで追加');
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
    const ledger = document.getElementById('ledgerCount').textContent + '|' +
      document.getElementById('ledgerBody').innerText.replace(/\s+/g, ' ');
    // A tab is drawn when it is shown.
    document.querySelector('#tabs [data-tab="judge"]').click();
    report('rows', ledger + '|' + document.getElementById('fExpense').textContent);
  )js",
                         "rows");
  ASSERT_TRUE(again.finished) << again.errors;
  const std::string& rows = again.reports["rows"];
  EXPECT_TRUE(rows.starts_with("1件|")) << rows;
  EXPECT_NE(rows.find("WebKitで追加"), std::string::npos) << rows;
  EXPECT_TRUE(rows.ends_with("|1,500円")) << rows;
}

// After the start-up the page hands the host the document's parts; a save then sends only the
// parts it changed, and records.json is still the whole document.
TEST(RealPage, ASaveAfterTheStartUpSendsOnlyWhatChangedAndWritesTheWholeDocument) {
  RealPage app;
  std::string fixture =
      R"({"app": "tamarino", "version": 2, "savedAt": "2026-05-01T00:00:00.000Z", "entries": [)";
  for (int i = 0; i < 400; ++i) {
    if (i) fixture += ",";
    fixture += R"({"id": "f)" + std::to_string(i) +
               R"(", "date": "2026-04-01", "kind": "expense", )"
               R"("source": "通信費", "memo": "固定)" +
               std::to_string(i) +
               R"(", "amount": 100, )"
               R"("ratio": 100})";
  }
  fixture += R"(], "settings": {}})";
  testing::spit(app.dataFolder() / "records.json", fixture);
  auto run = app.start(std::string(kSetField) + R"js(
    const box = window.webkit.messageHandlers.store;
    const post = box.postMessage;
    const sent = [];
    box.postMessage = (m) => {
      const o = typeof m === 'string' ? JSON.parse(m) : m;
      if (o.parts) sent.push(o.op + (o.base ? ' on ' + o.base : '') + ' ' + o.parts.filter((p) => typeof p === 'string').length);
      return post(m);
    };
    const held = setInterval(() => {
      if (!sent.length) return;
      clearInterval(held);
      fillExpense('部分で保存');
      const saved = window.__nativeSaved;
      window.__nativeSaved = (ok, message) => {
        saved(ok, message);
        report('saved', ok + '|' + sent.join('|'));
      };
      document.getElementById('entryForm').requestSubmit();
    }, 50);
  )js",
                       "saved");
  ASSERT_TRUE(run.finished) << "no save callback; page errors:\n" << run.errors;
  EXPECT_EQ(run.errors, "");
  // The hold carries every part (the head, four runs of entries, the settings); the save the head
  // and the last run, which gained the new entry.
  EXPECT_EQ(run.reports["saved"], "true|hold 6|save on 1 2");
  const std::string records = slurp(app.dataFolder() / "records.json");
  EXPECT_TRUE(isJsonText(records));
  std::size_t count = 0;
  for (std::size_t at = records.find("\"id\": "); at != std::string::npos;
       at = records.find("\"id\": ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 401u);
  for (const char* text :
       {"\"memo\": \"固定0\"", "\"memo\": \"固定399\"", "\"memo\": \"部分で保存\""}) {
    EXPECT_NE(records.find(text), std::string::npos) << text;
  }
  EXPECT_LT(records.find("固定399"), records.find("部分で保存"));
}

// WebKit's own decoder is the one Linux users have: a Shift_JIS export dropped on the import reads
// as Japanese, and the ticked rows reach records.json with their import keys.
TEST(RealPage, AShiftJisExportDroppedOnTheImportIsReadAndAdded) {
  std::string bytes = slurp(std::filesystem::path(TMR_MF_FIXTURES) / "mf-2026-01-sjis.csv");
  ASSERT_FALSE(bytes.empty());
  const std::string list = jsByteList(bytes);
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

// An entry whose file is not in the data folder (a restore that could not bring it back): the
// ledger says so after the start, and again when the file is clicked, instead of doing nothing.
TEST(RealPage, TheLedgerShowsAnAttachedFileThatIsMissing) {
  RealPage app;
  const std::string path = "証憑/2026/20260401_12000_ドメイン屋_領収書.pdf";
  testing::spit(
      app.dataFolder() / "records.json",
      R"({"app": "tamarino", "version": 2, "savedAt": "2026-05-01T00:00:00.000Z", "entries": [)"
      R"({"id": "e1", "date": "2026-04-01", "kind": "expense", "source": "ドメイン屋", "memo": "", )"
      R"("currency": "JPY", "foreign": null, "fx": null, "amount": 12000, "ratio": 100, )"
      R"("withholding": 0, "evidence": "", "files": [{"path": ")" +
          path + R"(", "name": "領収書.pdf", "size": 13, "sha256": ")" + std::string(64, 'a') +
          R"("}]}], "settings": {}})");
  auto run = app.start(R"js(
    document.getElementById('year').value = '2026';
    document.getElementById('year').dispatchEvent(new Event('change', { bubbles: true }));
    document.querySelector('#tabs [data-tab="ledger"]').click();
    const missing = window.__nativeEvidenceMissing;
    let shown = '';
    window.__nativeEvidenceMissing = (paths, exact) => {
      missing(paths, exact);
      const clip = document.querySelector('[data-clip="e1"]');
      if (exact) {
        clip.click();
        const li = document.querySelector('#files-e1 li');
        shown = [clip.title, li.innerText.replace(/\s+/g, ' ').trim()].join('|');
        li.querySelector('[data-evidence]').click();
      } else {
        report('folder', document.getElementById('backupLead').textContent);
        report('done', [shown, paths.join(','),
                        document.querySelector('#files-e1 .missing-note').textContent].join('|'));
      }
    };
  )js",
                       "done");
  ASSERT_TRUE(run.finished) << "no answer; page errors:\n" << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.reports["done"],
            "添付ファイル（1件、うち1件はファイルが見つかりません）|領収書.pdf 13 B "
            "ファイルが見つかりません|" +
                path +
                "|このファイルは証憑フォルダに見つかりません。移したり消したりしていないか確かめ、"
                "すべてのバックアップがあればそこから戻してください。");
  EXPECT_TRUE(app.services().openedFiles.empty());
  // The backup panel names the data folder where it is.
  EXPECT_TRUE(run.reports["folder"].starts_with(
      "記録はこのパソコンの「" + utf8Of(app.dataFolder()) + "」フォルダにファイルとして保存され"))
      << run.reports["folder"];
}

// The full backup in the real app, off the window thread: written to a folder the dialog gives,
// then restored on a "new PC" (a second app with empty folders): the evidence file byte for byte,
// the history, and the entry that names it.
TEST(RealPage, AFullBackupCarriesTheEvidenceFilesToANewPc) {
  RealPage app;
  const fs::path usb = app.dataFolder().parent_path().parent_path() / "USBメモリ";
  fs::create_directories(usb);
  const fs::path downloads = app.dataFolder().parent_path().parent_path() / "Downloads";
  testing::spit(downloads / "領収書.pdf", "receipt bytes");
  AttachResult attached = attachFiles(app.dataFolder(), {"2026-04-01", "12000", "ドメイン屋"},
                                      {downloads / "領収書.pdf"}, localNow());
  ASSERT_FALSE(attached.error);
  const EvidenceFile& f = attached.files[0];
  testing::spit(
      app.dataFolder() / "records.json",
      R"({"app": "tamarino", "version": 2, "savedAt": "2026-05-01T00:00:00.000Z", "entries": [)"
      R"({"id": "e1", "date": "2026-04-01", "kind": "expense", "source": "ドメイン屋", "memo": "", )"
      R"("currency": "JPY", "foreign": null, "fx": null, "amount": 12000, "ratio": 100, )"
      R"("withholding": 0, "evidence": "", "files": [{"path": ")" +
          f.path + R"(", "name": "領収書.pdf", "size": 13, "sha256": ")" + f.sha256 +
          R"("}]}], "settings": {}})");
  app.services().folderAnswer = usb;
  auto backedUp = app.start(R"js(
    document.querySelector('#tabs [data-tab="setup"]').click();
    const done = window.__nativeFullBackedUp;
    window.__nativeFullBackedUp = (r) => {
      done(r);
      const saved = window.__nativeSaved;
      window.__nativeSaved = (ok) => {
        saved(ok);
        report('done', [ok, document.getElementById('fullMsg').textContent,
                        document.getElementById('fullStatus').textContent].join('|'));
      };
    };
    document.getElementById('fullBackupBtn').click();
  )js",
                            "done");
  ASSERT_TRUE(backedUp.finished) << "no answer; page errors:\n" << backedUp.errors;
  EXPECT_EQ(backedUp.errors, "");
  const std::string& report = backedUp.reports["done"];
  EXPECT_TRUE(report.starts_with("true|すべてをバックアップしました（証憑ファイル 1件、"))
      << report;
  EXPECT_NE(report.find("|前回のすべてのバックアップ: "), std::string::npos) << report;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(usb)) folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u) << "one finished folder, nothing hidden left";
  EXPECT_TRUE(folders[0].filename().string().starts_with("タマリノ_すべてのバックアップ_"));

  RealPage newPc;
  newPc.services().folderAnswer = folders[0];
  auto restored = newPc.start(R"js(
    document.querySelector('#tabs [data-tab="setup"]').click();
    const checked = window.__nativeFullChecked;
    window.__nativeFullChecked = (r) => {
      checked(r);
      const box = document.getElementById('fullConfirm').textContent;
      const done = window.__nativeFullRestored;
      window.__nativeFullRestored = (r) => {
        const saved = window.__nativeSaved;
        window.__nativeSaved = (ok) => {
          saved(ok);
          report('done', [ok, box, document.getElementById('fullMsg').textContent].join('|'));
        };
        done(r);
      };
      document.getElementById('doFullRestore').click();
    };
    document.getElementById('fullRestoreBtn').click();
  )js",
                              "done");
  ASSERT_TRUE(restored.finished) << "no answer; page errors:\n" << restored.errors;
  EXPECT_EQ(restored.errors, "");
  // The backup carries the time it was written (UTC), not the time of the records it holds.
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  std::strftime(today, sizeof today, "%Y-%m-%d", gmtime_r(&now, &utc));
  EXPECT_EQ(restored.reports["done"], "true|このバックアップには、読み込める記録が 1件 あります（" +
                                          std::string(today) +
                                          " 書き出し）。いまの記録 0件 を置き換えます。 "
                                          "証憑ファイル 1件のうち、新しく戻すもの 1件、同じ内容で"
                                          "すでにあるもの 0件（そのまま）。 すべて戻す "
                                          "やめる|バックアップから戻しました。証憑ファイ"
                                          "ルは 1件 を戻し、同じ内容の 0件 はそのままにしました。");
  EXPECT_EQ(slurp(newPc.dataFolder() / f.path), "receipt bytes");
  EXPECT_EQ(slurp(newPc.dataFolder() / "証憑" / "履歴.csv"),
            slurp(app.dataFolder() / "証憑" / "履歴.csv"));
  const std::string records = slurp(newPc.dataFolder() / "records.json");
  EXPECT_NE(records.find("\"path\": \"" + f.path + "\""), std::string::npos) << records;
}

// The report of an approved blue year and the filing guide in the real view: the figures, balance
// sheet and journal drawn by WebKit, the records CSV through the host's save dialog (answered by
// the test) byte for byte on disk, and a guide link handed to the desktop's browser.
TEST(RealPage, TheReportExportsItsCsvThroughTheSaveDialogAndTheGuideOpensItsLinkOutside) {
  RealPage app;
  testing::spit(app.dataFolder() / "records.json", kBlueYear);
  const fs::path chosen = app.dataFolder().parent_path().parent_path() / "申告用.csv";
  app.services().dialogAnswer = chosen;
  auto run = app.start(std::string(kSetField) + R"js(
    const text = (sel) => [...document.querySelectorAll(sel)].map((el) => el.textContent.trim());
    const cells = (sel) => [...document.querySelectorAll(sel)].map((tr) =>
      [...tr.children].map((c) => c.textContent.trim()).join('|'));
    set('year', '2026');
    document.querySelector('#tabs [data-tab="report"]').click();
    document.getElementById('journalBox').open = true;
    for (let i = 0; i < 100 && !document.querySelector('#journalView tbody tr'); i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    const journal = cells('#journalView tbody tr');
    report('report', [
      document.getElementById('reportTitle').textContent,
      document.querySelector('#repFigures .fig').innerText.trim().replace(/\s*\n\s*/g, '/'),
      ...cells('#bsBox tr'),
      journal.length + ' journal rows',
      journal[5],
      document.querySelectorAll('#tab-report img').length + ' img',
    ].join('\n'));

    const exported = window.__nativeExported;
    window.__nativeExported = (ok) => {
      exported(ok);
      report('exported', ok + '|' + document.getElementById('csvMsg').textContent);
      document.getElementById('fileTabBtn').click();
      const url = location.href;
      report('guide', [
        document.getElementById('fileTitle').textContent,
        document.getElementById('fileLead').textContent,
        ...text('#fileOpts h3'),
        document.getElementById('tab-file').hidden ? 'hidden' : 'shown',
      ].join('\n'));
      document.querySelector('#fileOpts a').click();
      setTimeout(() => report('done', location.href === url ? 'stayed' : 'navigated to ' + location.href), 300);
    };
    document.getElementById('dlCsv').click();
  )js",
                       "done");
  ASSERT_TRUE(run.finished) << "no export callback; page errors:\n" << run.errors;
  EXPECT_EQ(run.errors, "");

  EXPECT_EQ(run.reports["report"],
            "2026年分 青色申告決算書（損益計算書）の数字\n"
            "事業所得の金額/342,987円\n"
            "資産の部|期首|期末|負債・資本の部|期末\n"
            "事業主貸|—|1,052,387円|事業主借|303,150円\n"
            "工具器具備品など|0円|243,750円|元入金|0円\n"
            "|||青色申告特別控除前の所得金額|992,987円\n"
            "合計|0円|1,296,137円|合計|1,296,137円\n"
            "8 journal rows\n"
            "2026-11-30|事業主貸|18,000円|売上高|18,000円|コンテンツ販売（noteなど） "
            "<img src=x onerror=alert(1)>\n"
            "0 img");

  ASSERT_EQ(app.services().dialogs.size(), 1u);
  EXPECT_EQ(app.services().dialogs[0].suggestedName, "tamarino_2026.csv");
  EXPECT_EQ(run.reports["exported"], "true|書き出しました。");
  EXPECT_EQ(slurp(chosen),
            "\xEF\xBB\xBF"
            "日付,区分,事業,収益元・支払先,勘定科目,内容,通貨,外貨額,TTM,円換算,経費の割合%,"
            "経費算入額（この年）,経費にするしかた,差し引かれた税,証拠書類\r\n"
            "2026-04-15,経費,ゲーム,パソコン・機材,減価償却費,ノートPC,JPY,,,300000,50,28125,"
            "減価償却（定額法・4年）,,\r\n"
            "2026-06-01,収入,,アフィリエイト,売上高,,JPY,,,1000000,,,,,\r\n"
            "2026-10-12,収入,ゲーム,ゲーム・アプリ販売（itch.ioなど）,売上高,投げ銭,USD,42,149.1,"
            "6262,,,,,"
            "\r\n"
            "2026-10-20,経費,,ドメイン・サーバー,通信費,,JPY,,,1650,100,1650,,,\r\n"
            "2026-11-05,経費,ゲーム,AIツール利用料,通信費,\"a,\"\"b\"\"\",JPY,,,3000,50,1500,,,\r\n"
            "2026-11-30,収入,,コンテンツ販売（noteなど）,売上高,<img src=x onerror=alert(1)>,JPY,,,"
            "18000,,,,1838,");

  EXPECT_EQ(run.reports["guide"],
            "2026年分の提出のしかた\n"
            "この年は確定申告書と青色申告決算書を提出します。提出期限は 2027年3月15日 です。"
            "タマリノには申告書を送る機能がないため、下の3つのどれかで提出します。\n"
            "国税庁の確定申告書等作成コーナー\n"
            "マネーフォワード クラウド確定申告アプリ\n"
            "マネーフォワード クラウド確定申告\n"
            "shown");
  EXPECT_EQ(app.services().opened, std::vector<std::string>{"https://www.keisan.nta.go.jp/"});
  EXPECT_EQ(run.reports["done"], "stayed");
}

// The situation answered in WebKit, a backup written through the real export, and the same file
// restored through the file input over other records after the confirmation.
TEST(RealPage, TheSituationGoesIntoABackupThatRestoresOverOtherRecords) {
  RealPage app;
  const auto store = [](std::string_view entries, std::string_view settings) {
    return R"({"app": "tamarino", "version": 2, "savedAt": "2026-05-01T00:00:00.000Z", "entries": [)" +
           std::string(entries) + R"(], "settings": {)" + std::string(settings) + "}}";
  };
  const auto entry = [](std::string_view id, std::string_view memo) {
    return R"({"id": ")" + std::string(id) +
           R"(", "date": "2026-04-01", "kind": "income", "source": "アフィリエイト", "memo": ")" +
           std::string(memo) +
           R"(", "currency": "JPY", "foreign": null, "fx": null, "amount": 12000, "ratio": 100, "withholding": 0, "evidence": ""})";
  };
  testing::spit(app.dataFolder() / "records.json",
                store(entry("b1", "原稿料") + "," + entry("b2", "広告"), ""));
  const fs::path backupFile = app.dataFolder().parent_path() / "tamarino_backup_test.json";
  app.services().dialogAnswer = backupFile;

  auto exported = app.start(std::string(kSetField) + R"js(
    document.querySelector('#tabs [data-tab="setup"]').click();
    document.querySelector('[data-q="yearEnd"][data-v="0"]').click();
    document.querySelector('[data-q="multiSal"][data-v="1"]').click();
    const shown = !document.getElementById('subSalBox').hidden;
    const type = (id, v) => {
      document.getElementById(id).focus();
      set(id, v);
    };
    type('subSal', '150000.6');
    type('city', '  札幌市 '); // leaving the salary field stores it
    await new Promise((r) => setTimeout(r, 700)); // the city's pause runs out
    const done = window.__nativeExported;
    window.__nativeExported = (ok) => {
      done(ok);
      report('exported', ok + '|' + shown + '|' + document.getElementById('subSal').value);
    };
    document.getElementById('exportBtn').click();
  )js",
                            "exported");
  ASSERT_TRUE(exported.finished) << "no export callback; page errors:\n" << exported.errors;
  EXPECT_EQ(exported.errors, "");
  EXPECT_EQ(exported.reports["exported"], "true|true|150001");
  ASSERT_EQ(app.services().dialogs.size(), 1u);
  EXPECT_TRUE(app.services().dialogs[0].suggestedName.starts_with("tamarino_backup_"));
  const std::string backup = slurp(backupFile);
  for (const char* part : {"\"exportedAt\"", "\"b1\"", "\"b2\"", "\"multiSal\": true",
                           "\"subSal\": 150001", "\"city\": \"札幌市\"", "\"lastBackup\""}) {
    EXPECT_NE(backup.find(part), std::string::npos) << part << " in " << backup;
  }

  // Other records by now: the restore must replace them with the backup's.
  testing::spit(app.dataFolder() / "records.json",
                store(entry("x1", "別の記録"), R"("city": "函館市")"));
  auto restored = app.start("const BACKUP = " + jsonStringLiteral(backup) + ";\n" + R"js(
    document.querySelector('#tabs [data-tab="setup"]').click();
    const input = document.getElementById('importFile');
    const chosen = new DataTransfer();
    chosen.items.add(new File([BACKUP], 'tamarino_backup.json', { type: 'application/json' }));
    input.files = chosen.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    const box = document.getElementById('importConfirm');
    for (let i = 0; i < 400 && box.hidden; i++) await new Promise((r) => setTimeout(r, 50));
    const asked = box.textContent.replace(/\s+/g, ' ');
    const saved = window.__nativeSaved;
    window.__nativeSaved = (ok, message) => {
      saved(ok, message);
      const $ = (id) => document.getElementById(id);
      report('restored', [ok, asked, $('backupMsg').textContent, $('backupStatus').textContent.slice(0, 7),
        $('subSalBox').hidden, $('subSal').value, $('city').value].join('|'));
    };
    document.getElementById('doImport').click();
  )js",
                            "restored");
  ASSERT_TRUE(restored.finished) << "no save after the restore; page errors:\n" << restored.errors;
  EXPECT_EQ(restored.errors, "");
  const std::string& report = restored.reports["restored"];
  EXPECT_TRUE(report.starts_with("true|このバックアップには、読み込める記録が 2件 あります（"))
      << report;
  EXPECT_NE(report.find("いまの記録 1件 を置き換えます。"), std::string::npos) << report;
  EXPECT_NE(report.find("|バックアップから戻しました。|記録 2 件。|false|150001|札幌市"),
            std::string::npos)
      << report;
  const std::string records = slurp(app.dataFolder() / "records.json");
  EXPECT_NE(records.find("\"b1\""), std::string::npos) << records;
  EXPECT_NE(records.find("\"b2\""), std::string::npos) << records;
  EXPECT_EQ(records.find("\"x1\""), std::string::npos) << records;
  EXPECT_NE(records.find("\"city\": \"札幌市\""), std::string::npos) << records;
  EXPECT_NE(records.find("\"subSal\": 150001"), std::string::npos) << records;
}

// The return's forms drawn by WebKit from the books: the blue 決算書's boxes, a box opened to the
// entries behind it, and the side income's line of 第一表.
TEST(RealPage, TheFormsViewShowsTheBlueReturnBoxByBoxAndOpensABoxsEntries) {
  RealPage app;
  testing::spit(app.dataFolder() / "records.json", kBlueYear);
  auto run = app.start(std::string(kSetField) + R"js(
    set('year', '2026');
    document.querySelector('#tabs [data-tab="report"]').click();
    document.querySelector('#tab-report [data-forms="open"]').click();
    for (let i = 0; i < 100 && !document.querySelector('#formsBody .form-page'); i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    const row = (label) => {
      const th = [...document.querySelectorAll('#formsBody th, #formsBody td')]
        .find((c) => c.textContent.trim().endsWith(label));
      return th ? th.closest('tr').innerText.replace(/\s+/g, ' ').trim() : 'no ' + label;
    };
    const pages = [...document.querySelectorAll('#formsBody .form-page h3')].map((h) => h.textContent.trim());
    // The view is drawn again on a click: find the box anew after it.
    const salesBox = () => [...document.querySelectorAll('#formsBody .box-fig')]
      .find((b) => b.closest('tr').textContent.includes('売上（収入）金額'));
    salesBox().click();
    const sales = salesBox();
    const items = document.querySelector('#formsBody .box-items');
    report('forms', [
      document.getElementById('formsView').hidden ? 'hidden' : 'shown',
      pages.length + ' pages',
      pages[0],
      sales.textContent.trim(),
      sales.getAttribute('aria-expanded'),
      items ? items.querySelectorAll('li').length + ' entries' : 'no entries',
      document.activeElement && document.activeElement.classList.contains('items-head') ? 'focus on the list' : 'focus elsewhere',
      document.querySelectorAll('#formsView img').length + ' img',
    ].join('\n'));
  )js",
                       "forms");
  ASSERT_TRUE(run.finished) << "no report; page errors:\n" << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string& report = run.reports["forms"];
  EXPECT_TRUE(report.starts_with("shown\n")) << report;
  EXPECT_NE(report.find("青色申告決算書"), std::string::npos) << report;
  // ① 売上（収入）金額: 6,262 + 18,000 + 1,000,000
  EXPECT_NE(report.find("\n1,024,262\ntrue\n3 entries\nfocus on the list\n0 img"),
            std::string::npos)
      << report;
}

// The journal for an accounting program goes through the host's save dialog as bytes: a
// Shift_JIS file without a byte-order mark, as the program's import wants it.
TEST(RealPage, TheJournalForYayoiIsWrittenInShiftJisThroughTheSaveDialog) {
  RealPage app;
  testing::spit(app.dataFolder() / "records.json", kBlueYear);
  const fs::path chosen = app.dataFolder().parent_path().parent_path() / "yayoi.csv";
  app.services().dialogAnswer = chosen;
  auto run = app.start(std::string(kSetField) + R"js(
    set('year', '2026');
    document.querySelector('#tabs [data-tab="report"]').click();
    set('acctProgram', 'yayoi');
    const exported = window.__nativeExported;
    window.__nativeExported = (ok) => {
      exported(ok);
      report('saved', ok + '|' + document.getElementById('acctMsg').textContent);
    };
    document.getElementById('acctSave').click();
  )js",
                       "saved");
  ASSERT_TRUE(run.finished) << "no export callback; page errors:\n" << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(run.reports["saved"].starts_with("true|")) << run.reports["saved"];
  ASSERT_EQ(app.services().dialogs.size(), 1u);
  const std::string bytes = slurp(chosen);
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.starts_with("2000,")) << bytes.substr(0, 80);
  // 売上高 in code page 932, and no UTF-8 of it.
  EXPECT_NE(bytes.find("\x94\x84\x8F\xE3\x8D\x82"), std::string::npos);
  EXPECT_EQ(bytes.find("売上高"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n"), std::string::npos);
}

// A platform's sales report dropped on the ledger: read, a rate typed for each currency and month,
// the lines added with their platform keys, and the same report a second time adds nothing.
TEST(RealPage, AnItchReportDroppedOnTheLedgerIsAddedOnceWithItsRates) {
  std::string bytes = slurp(std::filesystem::path(TMR_PF_FIXTURES) / "itch-2026-03.csv");
  ASSERT_FALSE(bytes.empty());
  const std::string list = jsByteList(bytes);
  RealPage app;
  const std::string dropAndRate = "const BYTES = " + list + ";\n" + std::string(kSetField) + R"js(
    const drop = async () => {
      document.querySelector('#tabs [data-tab="ledger"]').click();
      document.getElementById('pfImp').open = true;
      const file = new File([new Uint8Array(BYTES)], 'itch-2026-03.csv', { type: 'text/csv' });
      const ev = new Event('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(ev, 'dataTransfer', { value: { files: [file], types: ['Files'], dropEffect: '' } });
      document.getElementById('pfDrop').dispatchEvent(ev);
      // Read when the preview shows or the message is no longer the one of reading.
      const reading = () => document.getElementById('pfPreview').hidden &&
        ['', '読み込んでいます…'].includes(document.getElementById('pfMsg').textContent);
      for (let i = 0; i < 400 && reading(); i++) await new Promise((r) => setTimeout(r, 50));
      for (const input of document.querySelectorAll('[data-pfrate]')) set(input.id, input.value || '150');
    };
  )js";
  auto first = app.start(dropAndRate + R"js(
    await drop();
    const add = document.getElementById('pfAdd');
    const preview = document.getElementById('pfBody').rows.length + ' lines|' + add.disabled;
    const saved = window.__nativeSaved;
    window.__nativeSaved = (ok, message) => {
      saved(ok, message);
      report('added', ok + '|' + preview + '|' + document.getElementById('pfMsg').textContent);
    };
    add.click();
  )js",
                         "added");
  ASSERT_TRUE(first.finished) << "no save callback; page errors:\n" << first.errors;
  EXPECT_EQ(first.errors, "");
  EXPECT_TRUE(first.reports["added"].starts_with("true|")) << first.reports["added"];
  EXPECT_NE(first.reports["added"].find("|false|"), std::string::npos) << first.reports["added"];
  const std::string records = slurp(app.dataFolder() / "records.json");
  EXPECT_NE(records.find("\"pf\": \"itch\""), std::string::npos) << records;
  EXPECT_NE(records.find("\"pfKey\""), std::string::npos);
  EXPECT_NE(records.find("\"currency\": \"USD\""), std::string::npos);

  auto again = app.start(dropAndRate + R"js(
    await drop();
    report('again', document.getElementById('pfBody').rows.length + '|' + document.getElementById('pfMsg').textContent);
  )js",
                         "again");
  ASSERT_TRUE(again.finished) << again.errors;
  EXPECT_EQ(again.errors, "");
  EXPECT_TRUE(again.reports["again"].starts_with("0|")) << again.reports["again"];
  EXPECT_EQ(slurp(app.dataFolder() / "records.json"), records);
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
