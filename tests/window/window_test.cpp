// The main window against the phone simulator and the real device command process.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>

#include "window/dialogs.h"
#include "window/help.h"
#include "window/lists.h"
#include "window/qt_texts.h"
#include "window_fixture.h"

using namespace window;
using namespace window::testing;

namespace {

// In the order the phone's listing delivers them.
const std::vector<TestApp> kAnnaApps = {
    {"ph.telegra.Telegraph", "Telegram", "10.14"},
    {"net.whatsapp.WhatsApp", "WhatsApp", "24.10"},
    {"ru.yandex.mobile.navigator", "Навигатор", "19.3.1"},
    {"ru.sberbankmobile", "СберБанк", "15.4.0"},
};

nlohmann::json anna(std::vector<TestApp> apps = kAnnaApps) { return phone("SER-A", "iPhone Анны", "17.5.1", apps); }
nlohmann::json boris() { return phone("SER-B", "iPhone Бориса", "16.7", {{"com.google.Maps", "Google Maps", "6.1"}}); }
nlohmann::json carl(const std::string& ios = "") { return phone("SER-C", "Alpha", ios); }

// Lists the phone box's entries top to bottom; the list is empty when no phone is connected, as in
// the last step of followsPhonesPluggedAndUnplugged.
QStringList boxEntries(const Application& app) {
  QStringList entries;
  for (int i = 0; i < app.phonesBox->count(); ++i) entries << app.phonesBox->itemText(i);
  return entries;
}

// Does the same as WindowFixture::rowNames, but for tests that hold only the Application. It reads
// column 0 of the model, so the result already reflects the search filter.
QStringList rowNames(const Application& app) {
  QStringList names;
  for (int row = 0; row < app.model.RowCount(); ++row) names << app.model.Value(row, 0);
  return names;
}

QString statusText(const Application& app) { return app.status->text(); }

// Anna's applications loaded, then a manual refresh whose listing takes 30 seconds.
void startSlowReload(WindowFixture& f) {
  f.phones.connect({anna()});
  f.open();
  // A delay of 30000 ms on Browse is longer than any wait the callers make before they cancel or
  // close, so the reload is certainly still running then.
  nlohmann::json slow = anna();
  // connect switches Phones to a new simulator without a scan, so only the refresh click below
  // meets the slow listing.
  slow["faults"] = {{"delayMs", {{"Browse", 30000}}}};
  f.phones.connect({slow});
  // On failure, QTRY_VERIFY returns only from this helper, which is why both callers check
  // QTest::currentTestFailed before going on.
  f.app->refreshButton->click();
  QTRY_VERIFY(f.app->busy);
}

QString countLine(int count) { return QStringLiteral("Приложений на выбранном iPhone: %1").arg(count); }

const QString kConnectHint = QStringLiteral("Подключите iPhone кабелем и выберите его в списке.");
const QString kStopped = QStringLiteral("Операция остановлена или iPhone не ответил вовремя.");

void writeFile(const QString& path, const std::string& content) {
  std::ofstream(path.toStdString(), std::ios::binary) << content;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void opened(const QUrl& url) { openedUrls << url.toString(); }

 private:
  QStringList openedUrls;

 private Q_SLOTS:
  void startsEmptyWithoutPhone() {
    WindowFixture f;
    f.phones.connect({});
    f.open();
    Application& app = *f.app;
    QCOMPARE(app.window->windowTitle(), QStringLiteral("Вантрикс — Windows (пробный выпуск)"));
    QCOMPARE(app.phonesBox->count(), 0);
    QCOMPARE(app.model.RowCount(), 0);
    QVERIFY(app.installed->isChecked());
    for (QPushButton* button : {app.downloadButton, app.batchButton, app.versionsButton, app.installButton,
                                app.uninstallButton, app.forgetButton, app.cancelButton})
      QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
    for (QPushButton* button : {app.refreshButton, app.loginButton, app.logoutButton, app.historyButton, app.infoButton})
      QVERIFY2(button->isEnabled(), qPrintable(button->text()));
    QVERIFY(app.progress->isHidden());
    QCOMPARE(statusText(app), kConnectHint);
    QCOMPARE(app.account->text(), QStringLiteral("Apple Account: вход не выполнен"));
    QVERIFY(f.dialogs.asked.empty());

    // The window stops shrinking at its minimum size; the version column ends at the table's edge.
    QHeaderView* header = app.table->horizontalHeader();
    for (const QSize size : {QSize(500, 300), QSize(1600, 900), QSize(980, 700)}) {
      app.window->resize(size);
      QCoreApplication::processEvents();
      QCOMPARE(app.window->size(), size.expandedTo(QSize(820, 600)));
      QCOMPARE(header->sectionPosition(1) + header->sectionSize(1), app.table->viewport()->width());
    }
    QCOMPARE(header->sectionSize(0), 620);

    // Enter on a focused button presses it.
    app.refreshButton->setFocus();
    QTest::keyClick(app.refreshButton, Qt::Key_Return);
    QVERIFY(app.scanning);
    f.settle();
  }

  void selectsTheOnlyPhoneAndLoadsItsApps() {
    WindowFixture f;
    f.phones.connect({anna()});
    f.open();
    // With exactly one phone connected, the window selects it and loads its list without user
    // action.
    Application& app = *f.app;
    QCOMPARE(boxEntries(app), QStringList{QStringLiteral("iPhone Анны · iOS 17.5.1")});
    QCOMPARE(app.phonesBox->currentIndex(), 0);
    QCOMPARE(app.selected, std::string("SER-A"));
    QCOMPARE(rowNames(app), (QStringList{"Telegram", "WhatsApp", "Навигатор", "СберБанк"}));
    // The model has rows 0 to 3, so asking for row 4 is out of range and returns an empty string.
    QCOMPARE(app.model.Value(0, 1), QStringLiteral("10.14"));
    QCOMPARE(app.model.Value(4, 0), QString());
    QCOMPARE(statusText(app), countLine(4));
    QVERIFY(app.batchButton->isEnabled() && app.installButton->isEnabled());
    // The buttons for one application wait for a row; none of them needs a sign-in.
    for (QPushButton* button : {app.downloadButton, app.versionsButton, app.uninstallButton})
      QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
    app.table->setCurrentIndex(app.model.index(1, 0));
    for (QPushButton* button : {app.downloadButton, app.versionsButton, app.uninstallButton})
      QVERIFY2(button->isEnabled(), qPrintable(button->text()));
  }

  void twoPhonesLeaveTheChoiceToTheUser() {
    WindowFixture f;
    f.phones.connect({anna(), boris()});
    f.open();
    Application& app = *f.app;
    // With two phones, the index -1 means the window chose neither, so nothing loads until the
    // user picks.
    QCOMPARE(boxEntries(app).size(), 2);
    QCOMPARE(app.phonesBox->currentIndex(), -1);
    QVERIFY(app.selected.empty());
    QCOMPARE(app.model.RowCount(), 0);
    QCOMPARE(statusText(app), kConnectHint);
    QVERIFY(!app.installButton->isEnabled());

    app.phonesBox->setCurrentIndex(1);
    f.settle();
    QCOMPARE(app.selected, std::string("SER-B"));
    QCOMPARE(rowNames(app), QStringList{"Google Maps"});
  }

  void followsPhonesPluggedAndUnplugged() {
    struct Step {
      std::vector<nlohmann::json> connected;
      std::string selected;
      QStringList entries;
      int rows;
      QString status;
    };
    const std::vector<Step> steps = {
        {{anna()}, "SER-A", {"iPhone Анны · iOS 17.5.1"}, 4, countLine(4)},
        // Another phone plugged in: the selected one stays selected and loads again.
        {{anna(), boris()}, "SER-A", {"iPhone Анны · iOS 17.5.1", "iPhone Бориса · iOS 16.7"}, 4, countLine(4)},
        // The selected phone unplugged, one other left: that one is selected.
        {{boris()}, "SER-B", {"iPhone Бориса · iOS 16.7"}, 1, countLine(1)},
        // Unplugged again, two others left: nothing is selected. An empty version shows the name alone.
        {{anna(), carl()}, "", {"iPhone Анны · iOS 17.5.1", "Alpha"}, 0, kConnectHint},
        // A new system version counts as a change.
        {{anna(), carl("18.0")}, "", {"iPhone Анны · iOS 17.5.1", "Alpha · iOS 18.0"}, 0, kConnectHint},
        {{}, "", {}, 0, kConnectHint},
    };
    WindowFixture f;
    f.phones.connect({});
    f.open();
    Application& app = *f.app;
    for (const Step& step : steps) {
      // scan(false) is the scan that, as unchangedScansKeepTheStatusAndManualOnesReload shows,
      // leaves an unchanged phone's table and status alone.
      f.phones.connect(step.connected);
      app.scan(false);
      f.settle();
      QCOMPARE(app.selected, step.selected);
      QCOMPARE(boxEntries(app), step.entries);
      QCOMPARE(app.model.RowCount(), step.rows);
      // Details are never requested here, so the info pane keeps its prompt through every step.
      QCOMPARE(statusText(app), step.status);
      QCOMPARE(app.info->toPlainText(), QStringLiteral("Выберите подключённый iPhone."));
    }
    QVERIFY(f.dialogs.asked.empty());
  }

  void unchangedScansKeepTheStatusAndManualOnesReload() {
    WindowFixture f;
    f.phones.connect({anna()});
    f.open();
    // Anna's five applications sit under the same serial, name and version, so to a scan she is
    // the same phone.
    Application& app = *f.app;
    std::vector<TestApp> more = kAnnaApps;
    more.push_back({"com.example.notes", "Заметки Pro", "2.0"});
    f.phones.connect({anna(more)});

    // The phone list is unchanged, so the table keeps its four old rows and the marker stays, even
    // though the phone now has five applications.
    app.status->setText(QStringLiteral("метка"));
    app.scan(false);
    f.settle();
    QCOMPARE(statusText(app), QStringLiteral("метка"));
    QCOMPARE(app.model.RowCount(), 4);

    app.refreshButton->click();
    f.settle();
    QCOMPARE(app.model.RowCount(), 5);
    QCOMPARE(statusText(app), countLine(5));
  }

  void searchesByNameAndIdentifier() {
    struct Case {
      QString search;
      QStringList rows;
    };
    const std::vector<Case> cases = {
        {"", {"Telegram", "WhatsApp", "Навигатор", "СберБанк"}},
        {"  сбер  ", {"СберБанк"}},          // Cyrillic, small letters, spaces around
        {"НАВИГАТОР", {"Навигатор"}},       // Cyrillic capitals
        {"tElEgRaM", {"Telegram"}},         // Latin, mixed case
        {"ph.telegra", {"Telegram"}},       // part of the identifier
        {"RU.", {"Навигатор", "СберБанк"}},  // identifiers, any case
        {"app net.wh", {"WhatsApp"}},       // across the end of the name and the identifier
        {"нет такого", {}},
    };
    WindowFixture f;
    f.phones.connect({anna()});
    f.open();
    Application& app = *f.app;
    // Filtering happens synchronously on setText; rowNames is read with no settle in between.
    for (const Case& c : cases) {
      app.search->setText(c.search);
      QCOMPARE(rowNames(app), c.rows);
    }
    // Nothing shown: no single download, but all of the phone's applications still can be.
    QVERIFY(!app.downloadButton->isEnabled());
    // apps holds the phone's full listing; the filter only hides rows.
    QVERIFY(app.batchButton->isEnabled());
    QCOMPARE(app.apps.size(), std::size_t(4));
  }

  void failingLoadKeepsTheTable() {
    WindowFixture f;
    f.phones.connect({anna()});
    f.open();
    Application& app = *f.app;
    // The simulator answers Browse with InternalError, which the window reports as a warning.
    nlohmann::json broken = anna();
    broken["faults"] = {{"errors", {{"Browse", "InternalError"}}}};
    f.phones.connect({broken});

    // onWarning runs while the warning is on screen, so it records whether the window was already
    // idle by the time the box appeared.
    bool idleAtWarning = false;
    f.dialogs.onWarning = [&](const QString&) {
      idleAtWarning = !app.busy && app.refreshButton->isEnabled() && !app.cancelButton->isEnabled() &&
                      app.progress->isHidden() && app.installButton->isEnabled();
    };
    app.refreshButton->click();
    f.settle();
    const auto warnings = f.dialogs.ofKind("warning");
    QCOMPARE(warnings.size(), std::size_t(1));
    // The box belongs to the main window, and its text also becomes the status line.
    QVERIFY(!warnings[0].text.isEmpty());
    QCOMPARE(warnings[0].owner, static_cast<QWidget*>(app.window.get()));
    QCOMPARE(statusText(app), warnings[0].text);
    // A failed reload leaves both the table and apps as they were after the first load.
    QVERIFY(idleAtWarning);
    QCOMPARE(app.model.RowCount(), 4);
    QCOMPARE(app.apps.size(), std::size_t(4));
  }

  void cancelEndsALoadWithTheStopMessage() {
    WindowFixture f;
    startSlowReload(f);
    if (QTest::currentTestFailed()) return;
    Application& app = *f.app;
    QVERIFY(app.progress->isVisible());
    QVERIFY(app.cancelButton->isEnabled() && !app.refreshButton->isEnabled() && !app.phonesBox->isEnabled());
    // Another operation's button does nothing while one runs.
    app.infoButton->click();
    QCOMPARE(statusText(app), QStringLiteral("Загружаем список приложений iPhone…"));

    // The 10 s limit is below the 30 s delay, so passing proves the cancel ended the load, not the
    // delay running out.
    app.cancelButton->click();
    // The cancel produces exactly one warning, the stop message, which also becomes the status.
    f.settle(10000);
    QCOMPARE(f.dialogs.ofKind("warning").size(), std::size_t(1));
    QCOMPARE(statusText(app), kStopped);
    QCOMPARE(app.model.RowCount(), 4);
  }

  void closingDuringAnOperationShowsNothingAfterwards() {
    WindowFixture f;
    startSlowReload(f);
    if (QTest::currentTestFailed()) return;
    Application& app = *f.app;
    // Closing marks the application closed at once, while the reload's worker may still be
    // running.
    app.window->close();
    // Once the worker has ended and 50 ms more have passed, no box has appeared and the status
    // still shows the loading text: the late result was dropped.
    QVERIFY(app.isClosed());
    QTRY_VERIFY_WITH_TIMEOUT(app.runningWorkers() == 0, 10000);
    QTest::qWait(50);
    QVERIFY(f.dialogs.asked.empty());
    QCOMPARE(statusText(app), QStringLiteral("Загружаем список приложений iPhone…"));
  }

  void rescansPeriodicallyButNotDuringAnOperation() {
    WindowFixture f;
    // Automatic scans run every 100 ms.
    f.phones.connect({anna()});
    f.open(std::chrono::milliseconds(100));
    // At least three scans: the one at show, then one per period.
    Application& app = *f.app;
    QTRY_VERIFY(f.phones.scans >= 3);  // the first when shown, then one per period

    // A 1500 ms Browse delay keeps the load busy for more than the 800 ms watched below.
    nlohmann::json slow = anna();
    slow["faults"] = {{"delayMs", {{"Browse", 1500}}}};
    f.phones.connect({slow});
    // loadApps sets busy synchronously.
    f.settle();
    app.loadApps();
    // This waits out a scan that may have started just before the load, so only the load's worker
    // remains.
    QVERIFY(app.busy);
    QTRY_VERIFY(!app.scanning && app.runningWorkers() == 1);  // a scan begun just before has ended
    // 800 ms covers eight periods, yet the scan count does not move while the operation runs.
    const int before = f.phones.scans;
    QTest::qWait(800);
    QCOMPARE(int(f.phones.scans), before);
    // After the operation ends, periodic scans resume.
    f.settle();
    QTRY_VERIFY(f.phones.scans > before);
  }

  void historyIsRememberedSortedAndRewritten_data() {
    QTest::addColumn<QByteArray>("earlier");
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("[{\"id\":\"OLD\"");
    // The padding brings the file to exactly 1048576 bytes; big.size() is read before append, so
    // the pad is the difference.
    QByteArray big = "[{\"id\":\"OLD\",\"name\":\"Старый\",\"ios\":\"\"}]";
    big.append(QByteArray(1048576 - big.size(), ' '));
    QTest::newRow("1 MiB") << big;
  }

  void historyIsRememberedSortedAndRewritten() {
    QFETCH(QByteArray, earlier);
    // An empty value means "no file" and writes nothing.
    WindowFixture f;
    // Boris is connected first, yet the file lists SER-A first because it is sorted.
    if (!earlier.isEmpty()) writeFile(f.data.path() + "/devices.json", earlier.toStdString());
    f.phones.connect({boris(), anna()});
    f.open();
    QCOMPARE(f.historyFile(),
             std::string(R"([{"id":"SER-A","name":"iPhone Анны","ios":"17.5.1"},{"id":"SER-B","name":"iPhone Бориса","ios":"16.7"}])"));
#ifndef _WIN32
    // Windows has no such bits: there the file is private by the access list of the user's AppData.
    const auto permissions = std::filesystem::status(f.history.path()).permissions();
    QCOMPARE(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

    // Seen again with another name and version: updated in place, and sorted by UTF-8 bytes
    // (Latin capitals, then small letters, then Cyrillic).
    nlohmann::json renamed = phone("SER-B", "alpha", "");
    f.phones.connect({renamed, anna(), phone("SER-D", "Zulu", "1")});
    f.app->scan(false);
    f.settle();
    QCOMPARE(f.historyFile(),
             std::string(R"([{"id":"SER-D","name":"Zulu","ios":"1"},{"id":"SER-B","name":"alpha","ios":""},)"
                         R"({"id":"SER-A","name":"iPhone Анны","ios":"17.5.1"}])"));
  }

  void historyDialogRemovesOnlyPhonesNotConnected() {
    WindowFixture f;
    writeFile(f.data.path() + "/devices.json", R"([{"id":"OLD","name":"Старый","ios":""}])");
    f.phones.connect({anna()});
    f.open();
    Application& app = *f.app;

    QStringList entriesAtOpen;
    // ScriptedDialogs::run hands the history dialog to this script, which drives it in place of
    // the user.
    int countAfter = -1, selectionAfter = -1;
    f.dialogs.dialogScripts.push_back([&](QDialog& dialog) {
      auto* list = dialog.findChild<QListWidget*>();
      QPushButton* remove = nullptr;
      for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Удалить выбранное из истории")) remove = b;
      // With no row selected, the click removes nothing and shows nothing.
      for (int i = 0; i < list->count(); ++i) entriesAtOpen << list->item(i)->text();
      // Row 0 is the connected phone; removing it brings up the information box below and keeps
      // the record.
      remove->click();  // nothing selected: nothing happens
      list->setCurrentRow(0);  // the connected phone
      // After the refusal, row 1 is still OLD, and removing it leaves one row with no selection.
      remove->click();
      list->setCurrentRow(1);
      remove->click();
      countAfter = list->count();
      selectionAfter = list->selectedItems().size();
      return int(QDialog::Accepted);
    });
    app.historyButton->click();

    QCOMPARE(entriesAtOpen, (QStringList{"iPhone Анны · iOS 17.5.1", "Старый · iOS "}));
    QCOMPARE(countAfter, 1);
    QCOMPARE(selectionAfter, 0);
    const auto infos = f.dialogs.ofKind("information");
    QCOMPARE(infos.size(), std::size_t(1));
    QCOMPARE(infos[0].title, QStringLiteral("Устройство подключено"));
    QCOMPARE(infos[0].text, QStringLiteral("Отключите этот iPhone, чтобы убрать его из истории."));
    QCOMPARE(f.historyFile(), std::string(R"([{"id":"SER-A","name":"iPhone Анны","ios":"17.5.1"}])"));

    // Removing the last record writes an empty list; connecting the phone again brings it back.
    f.phones.connect({});
    app.scan(false);
    f.settle();
    f.dialogs.dialogScripts.push_back([&](QDialog& dialog) {
      dialog.findChild<QListWidget*>()->setCurrentRow(0);
      for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Удалить выбранное из истории")) b->click();
      return int(QDialog::Accepted);
    });
    app.showHistory();
    QCOMPARE(f.historyFile(), std::string("[]"));
    f.phones.connect({anna()});
    app.scan(false);
    // Anna's reconnection writes her record back, leaving one record.
    f.settle();
    QCOMPARE(f.history.records().size(), std::size_t(1));
  }

  void historyRemovalFindsTheChosenRecordAfterAScan() {
    WindowFixture f;
    writeFile(f.data.path() + "/devices.json",
              R"([{"id":"Y","name":"Yankee","ios":"1"},{"id":"Z","name":"Zeta","ios":"1"}])");
    bool settledInDialog = false;
    f.phones.connect({});
    f.open();
    Application& app = *f.app;
    f.dialogs.dialogScripts.push_back([&](QDialog& dialog) {
      // Row 1 is Zeta before the scan inserts Aardvark at row 0.
      auto* list = dialog.findChild<QListWidget*>();
      list->setCurrentRow(1);  // Zeta
      // A scan while the dialog is open adds a phone that sorts first.
      f.phones.connect({phone("A", "Aardvark", "2")});
      // qWaitFor processes events, so the scan and its history update finish while the dialog is
      // still open.
      app.scan(false);
      settledInDialog = QTest::qWaitFor([&] { return app.runningWorkers() == 0 && !app.busy && !app.scanning; }, 40000);
      for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Удалить выбранное из истории")) b->click();
      return int(QDialog::Accepted);
    });
    app.showHistory();
    QVERIFY(settledInDialog);
    std::vector<std::string> left;
    // Zeta is gone and Yankee stays, so removal follows the chosen record, not the row index it
    // had when chosen.
    for (const auto& record : f.history.records()) left.push_back(record.Name);
    QCOMPARE(left, (std::vector<std::string>{"Aardvark", "Yankee"}));
  }

  void deviceDetailsAreLaidOutAndReplaced() {
    WindowFixture f;
    f.phones.connect({});
    f.open();
    Application& app = *f.app;
    // With no phone, the details button only sets a hint and starts no operation.
    app.infoButton->click();
    QCOMPARE(statusText(app), QStringLiteral("Сначала подключите и выберите iPhone."));
    QVERIFY(!app.busy);

    f.phones.connect({anna()});
    app.scan(false);
    f.settle();
    app.infoButton->click();
    f.settle();
    QCOMPARE(statusText(app), QStringLiteral("Готово."));
    // Each entry is followed by a blank line, starting with the name and the simulator's model.
    const QString first = app.info->toPlainText();
    QVERIFY2(first.startsWith(QStringLiteral("Имя устройства: iPhone Анны\n\nМодель: iPhone15,2\n\n")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("\n\nЗаряд аккумулятора, %: 87\n\n")));
    QVERIFY(first.endsWith(QStringLiteral("\n\n")));

    // The same phone with another charge: the second reading replaces the first.
    nlohmann::json drained = anna();
    drained["domains"]["com.apple.mobile.battery"]["BatteryCurrentCapacity"] = 12;
    f.phones.connect({drained});
    app.infoButton->click();
    f.settle();
    const QString second = app.info->toPlainText();
    QVERIFY(second.contains(QStringLiteral("Заряд аккумулятора, %: 12\n\n")));
    // 87 and 12 have the same number of digits, so equal lengths show the text was replaced, not
    // appended to.
    QVERIFY(!second.contains(QStringLiteral(": 87")));
    QCOMPARE(second.size(), first.size());
  }

  // Each entry ends with two CRLF pairs, an empty value still prints its label, and no entries
  // give an empty string.
  void detailsTextLayout() {
    QCOMPARE(detailsText({{"Имя", "Телефон"}, {"Пусто", ""}}), QStringLiteral("Имя: Телефон\r\n\r\nПусто: \r\n\r\n"));
    QCOMPARE(detailsText({}), QString());
  }

  void helpLinksOpenTheirAddresses() {
    WindowFixture f;
    f.phones.connect({});
    f.open();
    // https URLs are routed to the opened slot; the handler is unset right after so nothing else
    // is affected.
    openedUrls.clear();
    QDesktopServices::setUrlHandler("https", this, "opened");
    for (QPushButton* link : f.app->linkButtons) link->click();
    QDesktopServices::unsetUrlHandler("https");
    // One address is expected per link button, in helpLinks order.
    QStringList expected;
    for (const HelpLink& link : helpLinks()) expected << QString::fromUtf8(link.address);
    QCOMPARE(openedUrls, expected);
  }

  // Last: the translation stays installed in this process.
  void qtsOwnTextsAreRussian() {
    QVERIFY(useRussianQtTexts(*qApp));
    // The program's own question box, as the user sees it; the answer is "Нет".
    QStringList buttons;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // Removing '&' drops the mnemonic markers from the button texts.
      poll.stop();
      for (const auto kind : {QMessageBox::Yes, QMessageBox::No}) buttons << box->button(kind)->text().remove(QLatin1Char('&'));
      box->button(QMessageBox::No)->click();
    });
    poll.start(10);
    // QtDialogs::question returns false when No is clicked.
    QtDialogs dialogs;
    QVERIFY(!dialogs.question(nullptr, QStringLiteral("Загрузить все приложения?"), QStringLiteral("Продолжить?")));
    QCOMPARE(buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));

    // The menu of every text field.
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    // The part before the tab drops the shortcut text each menu action carries.
    QStringList entries;
    for (QAction* action : menu->actions()) entries << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(entries.contains(QStringLiteral("Копировать")) && entries.contains(QStringLiteral("Вставить")),
             qPrintable(entries.join(QLatin1Char('|'))));
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
