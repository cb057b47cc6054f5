// Earlier versions in a real window: the store's list through the download-tool stand-in, the
// dialog filling its rows two runs at a time, closing it during runs, and the download of the
// chosen version.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

#include "window/versions_dialog.h"
#include "window_fixture.h"
#include "workflows_tool.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

// Shown newest first, so row r holds id(25 - r): row 0 is 1025 and row 24 is 1001.
constexpr int kVersions = 25;  // identifiers 1001 (oldest) to 1025 (newest)
// Matches softwareVersionExternalIdentifier in alphaPhone, which puts the phone's version at row
// 2.
const std::string kOnPhone = "1023";
// Its metadata run fails, and it sits at row 1.
const std::string kBroken = "1024";

// For example, id(1) is "1001" and id(25) is "1025".
std::string id(int n) { return std::to_string(1000 + n); }

// "Альфа" with its store identifiers, as the phone lists an application from the store.
json alphaPhone() {
  json config = phone("SER-V", "iPhone Веры", "17.5", {{"com.example.alpha", "Альфа", "1.23"}});
  // itemId 123 becomes the "--app-id" in every tool request. The external identifier 1023 is what
  // marks the "(на iPhone)" row.
  config["apps"][0]["iTunesMetadata"] = {{"$plist", {{"itemId", 123}, {"softwareVersionExternalIdentifier", 1023}}}};
  return config;
}

// The stand-in's answers: the list, then each version's number "1.<n>" and a date in 2023;
// the facts of one version cannot be read. Every metadata run takes `delay` seconds and, with
// `ready`, creates that file as it starts.
json steps(double delay, const json& more = json::array(), const std::string& ready = {}) {
  // Oldest first, as the store sends it; the dialog reverses the order.
  json list = json::array();
  for (int n = 1; n <= kVersions; ++n) list.push_back(id(n));
  // Extra steps such as the download go ahead of the generated ones.
  json all = more;
  all.push_back({{"when", {"list-versions", "--app-id", "123"}},
                 {"stdout", json{{"externalVersionIdentifiers", list}, {"success", true}}.dump() + "\n"}});
  // Added before the ordinary step for 1024. The tests expect 1024's run to fail, so this shorter
  // match must win over that later step.
  all.push_back({{"when", {"--external-version-id", kBroken}}, {"delay", delay},
                 {"stderr", "{\"error\":\"failed to read version metadata\"}\n"}, {"exit", 1}});
  if (!ready.empty()) all.back()["ready"] = ready;
  for (int n = 1; n <= kVersions; ++n) {
    char date[32];
    // For n = 25 the month is 1 + 25 % 12 = 2 and the day is 25, giving "2023-02-25", which the
    // dialog shows as 25.02.2023. The days stay between 1 and 25, so every date is valid.
    std::snprintf(date, sizeof date, "2023-%02d-%02dT12:00:00Z", 1 + n % 12, n);
    all.push_back({{"when", {"get-version-metadata", "--app-id", "123", "--external-version-id", id(n)}},
                   {"delay", delay},
                   {"stdout", json{{"displayVersion", "1." + std::to_string(n)}, {"releaseDate", date}, {"success", true}}
                                  .dump() + "\n"}});
    // Every metadata run, the failing one included, creates the ready file when it starts.
    if (!ready.empty()) all.back()["ready"] = ready;
  }
  return all;
}

struct VersionsFixture {
  WindowFixture f;
  StandIn tool{f.data.path()};

  explicit VersionsFixture(const json& scenario) {
    tool.scenario(scenario);
    f.client = tool.client();
    f.phones.connect({alphaPhone()});
    f.openListed();
    f.app->table->setCurrentIndex(f.app->model.index(0, 0));
    QCoreApplication::processEvents();
  }

  // The version identifiers of the metadata runs, sorted (two runs that start together may
  // record themselves in either order).
  std::vector<std::string> asked() const {
    std::vector<std::string> ids;
    for (const auto& words : tool.requests())
      if (!words.empty() && words[0] == "get-version-metadata") ids.push_back(words.back());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

// Column 0 holds the version number, column 1 the date and column 2 the store identifier.
QString cellText(const VersionsDialog& dialog, int row, int column) { return dialog.table->item(row, column)->text(); }

// Waits until no row of the first `rows` shows "…", noting the most tool runs seen at once.
bool filled(const VersionsDialog& dialog, int rows, const StandIn& tool, int& mostRunning) {
  return QTest::qWaitFor([&] {
    mostRunning = std::max(mostRunning, tool.running());
    for (int row = 0; row < rows; ++row)
      if (cellText(dialog, row, 1) == QStringLiteral("…")) return false;
    return true;
  }, 30000);
}

}  // namespace

class VersionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listsNewestFirstAndFillsTwentyRowsAtATime() {
    VersionsFixture v(steps(0.2));
    Application& app = *v.f.app;
    QVERIFY(app.versionsButton->isEnabled());
    int mostRunning = 0;
    // The script receives the versions dialog when the window opens it, and its return value
    // stands as the dialog's result.
    v.f.dialogs.dialogScripts.push_back([&](QDialog& base) {
      auto& dialog = dynamic_cast<VersionsDialog&>(base);
      [&] {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Версии «Альфа»"));
        QVERIFY(dialog.minimumWidth() >= 560 && dialog.minimumHeight() >= 420);
        QCOMPARE(dialog.parentWidget(), app.window.get());
        QCOMPARE(dialog.summary->text(), QStringLiteral("Версий в App Store: 25. Номер и дата версии загружаются по "
                                                        "очереди, начиная с новых."));
        QCOMPARE(dialog.table->rowCount(), kVersions);
        QCOMPARE(dialog.table->horizontalHeaderItem(2)->text(), QStringLiteral("Номер в App Store"));
        // Nothing is known yet; the phone's version is marked at once.
        QCOMPARE(cellText(dialog, 0, 0), QStringLiteral("…"));
        QCOMPARE(cellText(dialog, 0, 1), QStringLiteral("…"));
        QCOMPARE(cellText(dialog, 0, 2), QStringLiteral("1025"));
        // Row 2 is 1023, marked as the phone's version before its number is known.
        QCOMPARE(cellText(dialog, 2, 0), QStringLiteral("… (на iPhone)"));
        QCOMPARE(cellText(dialog, 24, 2), QStringLiteral("1001"));
        QVERIFY(!dialog.downloadButton->isEnabled());
        QVERIFY(!dialog.moreButton->isHidden());

        // Rows 0 to 19 are identifiers 1025 down to 1006.
        QVERIFY(filled(dialog, 20, v.tool, mostRunning));
        QCOMPARE(cellText(dialog, 0, 0), QStringLiteral("1.25"));
        QCOMPARE(cellText(dialog, 0, 1), QStringLiteral("25.02.2023"));
        QCOMPARE(cellText(dialog, 2, 0), QStringLiteral("1.23 (на iPhone)"));
        // Row 1 is kBroken.
        QCOMPARE(cellText(dialog, 1, 0), QStringLiteral("—"));  // its run failed; the others went on
        QCOMPARE(cellText(dialog, 1, 1), QStringLiteral("—"));
        QVERIFY2(dialog.summary->text().endsWith(QStringLiteral("\nНе все версии удалось прочитать: failed to read version metadata")),
                 qPrintable(dialog.summary->text()));
        // Row 20 is 1005, beyond the first twenty.
        QCOMPARE(cellText(dialog, 20, 0), QStringLiteral("…"));  // never asked for
        std::vector<std::string> first20;
        // n runs from 6 to 25, giving 1006 to 1025 in ascending order, matching asked()'s sort.
        for (int n = kVersions - 19; n <= kVersions; ++n) first20.push_back(id(n));
        QCOMPARE(v.asked(), first20);

        // Asks for the remaining five rows, 1005 to 1001.
        dialog.moreButton->click();
        QVERIFY(dialog.moreButton->isHidden());  // every row has been asked for
        QVERIFY(filled(dialog, kVersions, v.tool, mostRunning));
        QCOMPARE(cellText(dialog, 24, 0), QStringLiteral("1.1"));
        // One run per version, kBroken included just once so far.
        QCOMPARE(v.asked().size(), std::size_t{kVersions});
      }();
      dialog.closeButton->click();
      return dialog.result();
    });
    app.versionsButton->click();
    QCOMPARE(app.status->text(), QStringLiteral("Ищем версии «Альфа» в App Store…"));
    v.f.settle();
    QVERIFY(!QTest::currentTestFailed());
    // The versions dialog opened exactly once.
    QCOMPARE(v.f.dialogs.ofKind(QStringLiteral("run")).size(), std::size_t{1});
    // The sampling is polled, so it can miss a moment but never overcount. With runs of 0.2 s it
    // catches the pair.
    QCOMPARE(mostRunning, 2);  // two at a time, never more

    // Opened again: what is known is shown at once, only the failed version is asked again.
    v.f.dialogs.dialogScripts.push_back([&](QDialog& base) {
      auto& dialog = dynamic_cast<VersionsDialog&>(base);
      [&] {
        QCOMPARE(cellText(dialog, 0, 0), QStringLiteral("1.25"));
        QCOMPARE(cellText(dialog, 1, 0), QStringLiteral("…"));
        QVERIFY(filled(dialog, 20, v.tool, mostRunning));
      }();
      dialog.closeButton->click();
      return dialog.result();
    });
    app.versionsButton->click();
    v.f.settle();
    QVERIFY(!QTest::currentTestFailed());
    const auto asked = v.asked();
    // 25 runs from the first opening plus the one retry.
    QCOMPARE(asked.size(), std::size_t{kVersions + 1});
    QCOMPARE(std::count(asked.begin(), asked.end(), kBroken), 2);
    // Nothing was downloaded, so no folder was asked for.
    QVERIFY(v.f.dialogs.ofKind(QStringLiteral("pickFolder")).empty());
    QVERIFY(v.tool.allEnded());
  }

  void closingEndsTheRunsAtOnce() {
    // Runs that would take five minutes: the window's settling (at most 40 seconds) shows they
    // were ended, not waited for.
    RunningMarker started;
    // Each run would take 300 seconds. The marker file appears once the first run starts.
    VersionsFixture v(steps(300, json::array(), started.path()));
    Application& app = *v.f.app;
    v.f.dialogs.dialogScripts.push_back([&](QDialog& base) {
      auto& dialog = dynamic_cast<VersionsDialog&>(base);
      [&] {
        QVERIFY(started.wait());
        // Both parallel runs are going before the dialog is closed.
        QTRY_COMPARE(v.tool.running(), 2);
      }();
      QTest::keyClick(&dialog, Qt::Key_Escape);
      return dialog.result();
    });
    app.versionsButton->click();
    v.f.settle();
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(v.tool.allEnded());
    // Only the first two runs ever started, so closing stopped the queue.
    QCOMPARE(v.asked().size(), std::size_t{2});
    // Closing left no partial files behind in the data folder.
    QVERIFY(leftovers(v.f.data.path()).empty());
    QVERIFY(v.f.dialogs.ofKind(QStringLiteral("warning")).empty());
  }

  void downloadsTheChosenVersionAsASingleDownloadDoes() {
    const json download = {{"when", {"download"}},
                           {"ipa", {{"bundle", "com.example.alpha"}, {"version", "1.10"}, {"name", "Alpha"}}},
                           {"stdout", "{\"success\":true}\n"}};
    VersionsFixture v(steps(0, json::array({download})));
    Application& app = *v.f.app;
    // Unchecking this must not replace the chosen version with the newest one.
    app.installed->setChecked(false);  // the chosen version is asked for all the same
    const QString out = v.f.data.path() + QStringLiteral("/Загрузки");
    QVERIFY(QDir().mkpath(out));
    v.f.dialogs.pickAnswers.push_back(std::optional<QString>(out));
    v.f.dialogs.dialogScripts.push_back([&](QDialog& base) {
      auto& dialog = dynamic_cast<VersionsDialog&>(base);
      // Row 15 is 1025 - 15 = 1010, whose number is "1.10".
      dialog.table->selectRow(15);  // 1010
      [&] { QVERIFY(dialog.downloadButton->isEnabled()); }();
      dialog.downloadButton->click();
      return dialog.result();
    });
    app.versionsButton->click();
    v.f.settle();
    QVERIFY(!QTest::currentTestFailed());

    QCOMPARE(ipaFiles(out), std::vector<std::string>{"Альфа-1.10.ipa"});
    const QString path = QDir::toNativeSeparators(out) + QDir::separator() + QStringLiteral("Альфа-1.10.ipa");
    QCOMPARE(app.status->text(), QStringLiteral("Сохранено IPA: 1. ") + path);
    QCOMPARE(v.f.dialogs.ofKind(QStringLiteral("pickFolder"))[0].title, QStringLiteral("Папка для сохранения IPA"));
    const auto boxes = v.f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].title, QStringLiteral("IPA сохранён"));
    QCOMPARE(boxes[0].text, QStringLiteral("Сохранено файлов: 1\nПапка: ") + QDir::toNativeSeparators(out));

    // Keeps the last download request.
    std::vector<std::string> words;
    for (const auto& request : v.tool.requests())
      if (!request.empty() && request[0] == "download") words = request;
    QCOMPARE(words.size(), std::size_t{9});
    // Words 5 to 8 carry the application and the chosen version. The first five are not checked.
    QCOMPARE(std::vector<std::string>(words.begin() + 5, words.end()),
             (std::vector<std::string>{"--app-id", "123", "--external-version-id", "1010"}));
    QVERIFY(leftovers(out).empty());
    // QTRY because the download process may still be ending after settling.
    QTRY_VERIFY(v.tool.allEnded());
  }

  void failuresOfTheListAreShown() {
    VersionsFixture v(json::array(
        {{{"when", {"list-versions"}}, {"stderr", "{\"error\":\"odd answer\"}\n"}, {"exit", 1}}}));
    Application& app = *v.f.app;
    app.versionsButton->click();
    v.f.settle();
    QCOMPARE(app.status->text(), QStringLiteral("Список версий не получен. odd answer"));
    v.tool.scenario(json::array({{{"when", {"list-versions"}}, {"stdout", "{\"externalVersionIdentifiers\":[0,\"x\"]}\n"}}}));
    app.versionsButton->click();
    v.f.settle();
    QCOMPARE(app.status->text(), QStringLiteral("App Store не сообщил версий «Альфа»."));
    // One warning for each failure, and the versions dialog never opened.
    QCOMPARE(v.f.dialogs.ofKind(QStringLiteral("warning")).size(), std::size_t{2});
    QVERIFY(v.f.dialogs.ofKind(QStringLiteral("run")).empty());
  }
};

QTEST_MAIN(VersionsTest)
#include "workflows_versions_test.moc"
