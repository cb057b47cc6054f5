// Installing several IPA files in a real window, and the progress of an installation: the real
// device command process against the phone simulator, whose slowed writes keep a transfer
// under way long enough to be seen and cancelled.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "afc/sim_log.h"
#include "fake_ipatool.h"
#include "window/install_batch.h"
#include "window/qt_texts.h"
#include "window_fixture.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

// The single application already on the phone; a package with this id and version is planned as
// already installed.
const std::vector<TestApp> kApps = {{"com.example.alpha", "Альфа", "1.0"}};

// Connects one simulated phone whose afc settings come from the test, such as spaceBytes to limit
// free space or writeDelayMs to slow each write, and opens the window through openListed.
struct RestoreFixture {
  WindowFixture f;

  explicit RestoreFixture(const json& afc = json::object()) {
    json config = phone("SER-R", "iPhone Ильи", "17.5", kApps);
    config["afc"] = afc;
    f.phones.connect({config});
    f.openListed();
  }

  // Writes a package under the given file name in the test data folder; a write failure is only
  // logged, and the path is returned either way.
  QString ipa(const QString& file, const fake::Package& package) const {
    const QString path = f.data.path() + QLatin1Char('/') + file;
    std::string failure;
    if (!fake::writePackage(path.toStdString(), package, failure)) qWarning("%s", failure.c_str());
    return path;
  }

  // Writes plain text under an .ipa name so the window's zip check rejects it when planning; the
  // path is returned even if the file could not be opened.
  QString broken(const QString& file) const {
    const QString path = f.data.path() + QLatin1Char('/') + file;
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) out.write("not a zip archive");
    return path;
  }

  // Picks these files and presses "Установить IPA…", answering the plan with `yes`.
  void choose(const QStringList& files, bool yes = true) {
    // Both answers must be queued before the click, since the click runs the file pick and then
    // the plan question in turn.
    f.dialogs.pickFilesAnswers.push_back(std::optional<QStringList>(files));
    f.dialogs.questionAnswers.push_back(yes);
    f.app->installButton->click();
  }

  // Reduces each install path the phone connection recorded to its file name, in recorded order,
  // so tests see which files reached the phone and in what sequence.
  std::vector<std::string> installedFiles() const {
    std::vector<std::string> names;
    for (const auto& path : f.phones.installs()) names.push_back(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
    return names;
  }
};

// Reads the phones array from the file named at build time by DEMO_PHONE; an unreadable file gives
// an empty list, which restoreWalkthrough rejects.
std::vector<json> demoPhones() {
  QFile file(QStringLiteral(DEMO_PHONE));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return json::parse(file.readAll().toStdString())["phones"].get<std::vector<json>>();
}

// With VANTORIX_RESTORE_PICTURES naming a folder, saves what the screen shows (run under a
// virtual display, so the picture is the one a person sees).
void saveScreen(const char* name) {
  // Does nothing unless the variable names a folder; the folder is created if missing, and the
  // whole primary screen is grabbed through window id 0.
  const QByteArray folder = qgetenv("VANTORIX_RESTORE_PICTURES");
  if (folder.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(folder));
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
}

QStringList rowNames(const Application& app) {
  QStringList names;
  // Each row reads as name and version joined by a space, for example "Яхта 2.0", so a test also
  // sees which version was installed.
  for (int row = 0; row < app.model.RowCount(); ++row) names << app.model.Value(row, 0) + " " + app.model.Value(row, 1);
  return names;
}

}  // namespace

class RestoreTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void plansAsksAndInstallsInNameOrder() {
    RestoreFixture r;
    Application& app = *r.f.app;
    QString statusAtBox;
    // Records the status line at the moment the summary box appears, before the reload replaces
    // it.
    r.f.dialogs.onAsked = [&](const Asked& asked) {
      if (asked.kind == QStringLiteral("information")) statusAtBox = app.status->text();
    };
    // Five picks: one broken file, one already installed (Альфа 1.0), and two bravo versions where
    // 1.10 beats 1.9 because versions compare by number, not as text. That leaves Яхта and bravo
    // 1.10, so the plan asks for 2 and lists three skipped files.
    r.choose({r.ipa("Яхта.ipa", {"com.example.yacht", "2.0", "Яхта"}),
              r.broken("Сломанный.ipa"),
              r.ipa("Браво-1.10.ipa", {"com.example.bravo", "1.10", "браво"}),
              r.ipa("Альфа-1.0.ipa", {"com.example.alpha", "1.0", "Альфа"}),
              r.ipa("Браво-1.9.ipa", {"com.example.bravo", "1.9", "браво"})});
    r.f.settle();

    const auto questions = r.f.dialogs.ofKind(QStringLiteral("question"));
    QCOMPARE(questions.size(), std::size_t{1});
    QCOMPARE(questions[0].title, QStringLiteral("Установка нескольких IPA"));
    QCOMPARE(questions[0].text, QStringLiteral("Установить на «iPhone Ильи» приложений: 2?\n\n"
                                               "Сломанный.ipa: Файл не является корректным IPA/ZIP.\n"
                                               "Альфа-1.0.ipa: уже установлено\n"
                                               "Браво-1.9.ipa: выбрана версия 1.10"));
    // Names as the table sorts them: lower case first, so "браво" comes before "Яхта".
    QCOMPARE(r.installedFiles(), (std::vector<std::string>{"Браво-1.10.ipa", "Яхта.ipa"}));
    const auto boxes = r.f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].title, QStringLiteral("Установлено"));
    QCOMPARE(boxes[0].text, QStringLiteral("Установлено приложений: 2 из 2."));
    QCOMPARE(statusAtBox, QStringLiteral("Установлено IPA: 2 из 2."));
    QVERIFY(r.f.dialogs.ofKind(QStringLiteral("warning")).empty());
    // The reload shows bravo under the package's lower-case name at version 1.10.
    QCOMPARE(rowNames(app), (QStringList{"Альфа 1.0", "браво 1.10", "Яхта 2.0"}));
  }

  void aFailedFileDoesNotStopTheBatch() {
    // The middle file does not fit the phone's free space; the others do.
    RestoreFixture r(json{{"spaceBytes", 600000}});
    // b.ipa asks for 900000 bytes, more than the 600000 free, while a and c give no size of their
    // own.
    r.choose({r.ipa("a.ipa", {"com.example.a", "1", "Аэро"}),
              r.ipa("b.ipa", {"com.example.b", "1", "Бета", 900000}),
              r.ipa("c.ipa", {"com.example.c", "1", "Вега"})});
    r.f.settle();
    // All three were attempted: b's failure is counted and the batch still goes on to c.
    QCOMPARE(r.installedFiles(), (std::vector<std::string>{"a.ipa", "b.ipa", "c.ipa"}));
    const auto boxes = r.f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].text, QStringLiteral("Установлено приложений: 2 из 3.\nНе установлены:\n"
                                           "Бета: Не удалось передать IPA на iPhone. Проверьте кабель и свободное место."));
    // The reload lists a and c beside Альфа, hence 3 applications.
    QCOMPARE(r.f.app->status->text(), QStringLiteral("Приложений на выбранном iPhone: 3"));
    // The failed transfer leaves no staged file on the phone.
    QCOMPARE(afctest::stagedFiles(r.f.phones.simulator().log()), std::vector<std::string>{});
  }

  // A phone that does not trust this computer refuses every file alike: the batch stops at the
  // first instead of listing the same refusal for each.
  void anUntrustedPhoneStopsTheBatchAtTheFirstFile() {
    // Calls installEach directly, without the window, so the stopping rule is checked on the
    // returned outcome and the tally alone.
    WindowFixture f;
    json untrusted = phone("SER-U", "iPhone Ильи", "17.5", kApps);
    untrusted["paired"] = false;
    f.phones.connect({untrusted});
    std::vector<PlannedIpa> plan;
    // Three distinct packages on disk, each planned as an app with the same display name and
    // version 1.
    for (const char* id : {"com.example.a", "com.example.b", "com.example.c"}) {
      const std::string path = (f.data.path() + QLatin1Char('/') + QString::fromLatin1(id) + QStringLiteral(".ipa")).toStdString();
      std::string failure;
      QVERIFY2(fake::writePackage(path, {id, "1", "Приложение"}, failure), failure.c_str());
      plan.push_back({path, core::App{id, "Приложение", "1", {}, {}}});
    }
    InstallTally tally;
    // The progress callback ignores its arguments; only the result matters here.
    const auto outcome = installEach(f.phones, core::Token(), "SER-U", plan, tally, [](const QString&, std::uint64_t, std::uint64_t) {});
    QVERIFY(!outcome);
    QVERIFY2(outcome.error().message.ends_with(" Установлено: 0 из 3."), outcome.error().message.c_str());
    // Only the first file was sent to the phone; the refusal of that one attempt ends the batch.
    QCOMPARE(f.phones.installs().size(), std::size_t{1});
    // The refusal is reported only in the error message, not added to the per-file failure list.
    QVERIFY(tally.failures.isEmpty());
  }

  void nothingToInstallStartsNothing() {
    RestoreFixture r;
    r.choose({r.ipa("Альфа.ipa", {"com.example.alpha", "1.0", "Альфа"}), r.broken("x.ipa")});
    r.f.settle();
    // With nothing installable, no plan question is asked; a single information box lists why each
    // file was left out.
    QVERIFY(r.f.dialogs.ofKind(QStringLiteral("question")).empty());
    const auto boxes = r.f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].title, QStringLiteral("Установка нескольких IPA"));
    QVERIFY(boxes[0].text.endsWith(QStringLiteral("Альфа.ipa: уже установлено\nx.ipa: Файл не является корректным IPA/ZIP.")));
    QVERIFY(r.f.phones.installs().empty());
  }

  void cancelDuringTheSecondUploadStopsTheBatch() {
    // Each 64 KiB write is answered after 40 ms: a file of 2 MB takes about 1.3 s to copy.
    RestoreFixture r(json{{"writeDelayMs", 40}});
    Application& app = *r.f.app;
    r.choose({r.ipa("a.ipa", {"com.example.a", "1", "Аэро", 2000000}),
              r.ipa("b.ipa", {"com.example.b", "1", "Бета", 2000000}),
              r.ipa("c.ipa", {"com.example.c", "1", "Вега", 2000000})});
    // Waits for the copy line of the second file; the "2 из 3" prefix proves the first install is
    // done.
    QTRY_VERIFY_WITH_TIMEOUT(app.status->text().startsWith(QStringLiteral("Устанавливаем 2 из 3: Бета — копирование ")), 40000);
    QVERIFY(app.progress->maximum() > 0);  // a determinate bar while the copy runs
    // Cancelling during b's copy: only a finished, so the summary counts 1 of 3.
    app.cancelButton->click();
    r.f.settle();
    const QString stopped = QStringLiteral("Установка остановлена. Установлено: 1 из 3.");
    QCOMPARE(app.status->text(), stopped);
    const auto warnings = r.f.dialogs.ofKind(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), std::size_t{1});
    QCOMPARE(warnings[0].text, stopped);
    // The recorded installs include b, whose transfer was under way when cancelled, but never c.
    QCOMPARE(r.installedFiles(), (std::vector<std::string>{"a.ipa", "b.ipa"}));
    // The cancelled transfer leaves no staged file behind.
    QCOMPARE(afctest::stagedFiles(r.f.phones.simulator().log()), std::vector<std::string>{});
  }

  // The README's restore: the demo phone after most of its applications were removed, and the
  // folder where "Загрузить все…" saved them, with an older copy of one beside it.
  void restoreWalkthrough() {
    // With the pictures variable set, the run uses Russian Qt texts, slower writes and large
    // packages, so the screenshots catch the plan box and a copy in progress.
    const bool pictures = !qgetenv("VANTORIX_RESTORE_PICTURES").isEmpty();
    if (pictures) window::useRussianQtTexts(*QCoreApplication::instance());  // as the program starts
    std::vector<json> phones = demoPhones();
    QVERIFY(!phones.empty());
    json& demo = phones[0];
    const json saved = demo["apps"];
    json kept = json::array();
    // Keeps two third-party entries, chosen by bundle id, plus every com.apple. entry; all other
    // saved entries count as removed from the phone.
    for (const auto& entry : saved) {
      const std::string id = entry.value("CFBundleIdentifier", "");
      if (id == "ph.telegra.Telegraph" || id == "com.spotify.client" || id.starts_with("com.apple.")) kept.push_back(entry);
    }
    demo["apps"] = kept;
    // Slower writes for the pictures, so the copy is still under way when it is taken.
    if (pictures) demo["afc"] = {{"writeDelayMs", 3}};

    WindowFixture f;
    f.phones.connect(phones);
    f.open();
    Application& app = *f.app;
    app.window->resize(1100, 760);
    // Waits up to 40 s until the two kept third-party applications are listed and the window is
    // idle.
    QVERIFY(QTest::qWaitFor([&] { return app.apps.size() == 2 && !app.busy; }, 40000));
    f.settle();

    const QString folder = f.data.path() + QStringLiteral("/Загрузки");
    QVERIFY(QDir().mkpath(folder));
    QStringList files;
    // One file per saved non-system entry, named display name, dash, version; in pictures mode
    // each package is 24000000 bytes so the copy takes long enough to photograph.
    for (const auto& entry : saved) {
      const std::string id = entry.value("CFBundleIdentifier", "");
      if (id.starts_with("com.apple.")) continue;
      const std::string name = entry.value("CFBundleDisplayName", "");
      std::string version = entry.value("CFBundleShortVersionString", "");
      if (version.empty()) version = "3.2.0";  // the phone names none; the store's current one
      const QString file = folder + QLatin1Char('/') + QString::fromStdString(name + "-" + version + ".ipa");
      std::string failure;
      QVERIFY2(fake::writePackage(file.toStdString(), {id, version, name, pictures ? 24000000u : 0u}, failure), failure.c_str());
      files << file;
    }
    // An older package with the same bundle id as a saved one; the plan keeps the saved 19.3.1 and
    // lists this file as skipped.
    const QString older = folder + QStringLiteral("/Навигатор-18.0.ipa");
    std::string failure;
    QVERIFY(fake::writePackage(older.toStdString(), {"ru.yandex.mobile.navigator", "18.0", "Навигатор"}, failure));
    files << older;

    // In pictures mode the real Qt question box is shown instead of the queued answer. Half a
    // second later a timer saves the screen and presses Yes, and QVERIFY requires that the box
    // returned true.
    f.dialogs.onAsked = [&](const Asked& asked) {
      if (asked.kind != QStringLiteral("question") || !pictures) return;
      // The program's own box, taken once it is up and then answered with "Да".
      QTimer::singleShot(500, [] {
        saveScreen("restore-1-plan.png");
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(QMessageBox::Yes)->click();
      });
      QVERIFY(QtDialogs().question(asked.owner, asked.title, asked.text));
    };
    f.dialogs.pickFilesAnswers.push_back(std::optional<QStringList>(files));
    f.dialogs.questionAnswers.push_back(true);
    app.installButton->click();
    if (pictures) {
      // Waits up to 120 s for the second of ten installs to show a time-left estimate before
      // taking the progress picture.
      QTRY_VERIFY_WITH_TIMEOUT(app.status->text().startsWith(QStringLiteral("Устанавливаем 2 из 10: ")) &&
                                   app.status->text().contains(QStringLiteral(", осталось ")),
                               120000);
      saveScreen("restore-2-progress.png");
    }
    // Allows up to ten minutes for all ten installs to finish.
    f.settle(600000);
    const auto questions = f.dialogs.ofKind(QStringLiteral("question"));
    QCOMPARE(questions.size(), std::size_t{1});
    // Twelve saved files plus the older copy make 13. Two are already on the phone and the older
    // copy loses to 19.3.1, which leaves 10, so the list ends with 12 applications.
    QCOMPARE(questions[0].text, QStringLiteral("Установить на «iPhone Марии» приложений: 10?\n\n"
                                               "Telegram-11.2.3.ipa: уже установлено\n"
                                               "Spotify-8.9.58.ipa: уже установлено\n"
                                               "Навигатор-18.0.ipa: выбрана версия 19.3.1"));
    const auto boxes = f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].text, QStringLiteral("Установлено приложений: 10 из 10."));
    QCOMPARE(app.apps.size(), std::size_t{12});
  }

  void aSingleInstallShowsTheBytesCopied() {
    // About five seconds of copying, so a busy machine still shows it after its first second.
    RestoreFixture r(json{{"writeDelayMs", 50}});
    Application& app = *r.f.app;
    // A single pick goes through pickAnswers rather than the multi-file answers, and the bar
    // starts indeterminate (maximum 0) until the copy reports bytes.
    r.f.dialogs.pickAnswers.push_back(std::optional<QString>(r.ipa("n.ipa", {"com.example.n", "2.1", "Навигатор", 6000000})));
    app.installButton->click();
    QCOMPARE(app.status->text(), QStringLiteral("Передаём IPA и устанавливаем на iPhone…"));
    QCOMPARE(app.progress->maximum(), 0);
    // Waits for a copy line whose byte count is above zero, so the bar is part-way when it is
    // checked.
    QTRY_VERIFY2_WITH_TIMEOUT(app.status->text().startsWith(QStringLiteral("Устанавливаем Навигатор — копирование ")) &&
                                  !app.status->text().startsWith(QStringLiteral("Устанавливаем Навигатор — копирование 0 ")),
                              qPrintable(app.status->text()), 40000);
    QVERIFY(app.status->text().contains(QStringLiteral(" из 5 МБ")));
    // Once byte counts arrive, the bar switches to a determinate scale of 0 to 1000.
    QCOMPARE(app.progress->maximum(), 1000);
    QVERIFY(app.progress->value() > 0 && app.progress->value() < 1000);
    // After the first second, the speed and the time left.
    QTRY_VERIFY2_WITH_TIMEOUT(app.status->text().contains(QStringLiteral(" МБ/с, осталось ")), qPrintable(app.status->text()),
                              40000);
    // Lets the install finish; a single success box confirms it completed after the progress
    // checks.
    r.f.settle();
    QCOMPARE(r.f.dialogs.ofKind(QStringLiteral("information")).size(), std::size_t{1});
  }
};

QTEST_MAIN(RestoreTest)
#include "workflows_restore_test.moc"
