// Installing an IPA in a real window: the file is checked on the window thread, the real
// device command process installs it on the phone simulator, and the list is reloaded.
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "fake_ipatool.h"
#include "window_fixture.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

// The one application already on the simulated phone, so every test starts from a list whose only
// row is Альфа.
const std::vector<TestApp> kApps = {{"com.example.alpha", "Альфа", "1.0"}};

// Collects column 0 of every model row in model order, so a test can compare the whole visible
// list as one QStringList.
QStringList rowNames(const Application& app) {
  QStringList names;
  for (int row = 0; row < app.model.RowCount(); ++row) names << app.model.Value(row, 0);
  return names;
}

// Connects one simulated phone, which a test may configure differently, then opens the window
// through openListed before any test step runs.
struct InstallFixture {
  WindowFixture f;

  explicit InstallFixture(json config = phone("SER-I", "iPhone Ильи", "17.5", kApps)) {
    f.phones.connect({config});
    f.openListed();
  }

  // Writes the package to one fixed file name in the test's data folder and returns that path even
  // if the write failed; a failure is only logged, so a later check catches it. A second call
  // overwrites the same file.
  QString ipa(const fake::Package& package) const {
    const QString path = f.data.path() + QStringLiteral("/Новое.ipa");
    std::string failure;
    if (!fake::writePackage(path.toStdString(), package, failure)) qWarning("%s", failure.c_str());
    return path;
  }
};

// A bundle id absent from kApps, so installing it should add a second row named Новое.
const fake::Package kNew{"com.example.fresh", "2.1", "Новое"};

}  // namespace

class InstallTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void refusesANonZipFileBeforeAnythingStarts() {
    InstallFixture i;
    Application& app = *i.f.app;
    // Kept to prove that the cancelled pick leaves the status line as it was.
    const QString before = app.status->text();

    // A cancelled file dialog changes nothing.
    app.installButton->click();
    // No answer was queued in pickAnswers before this click, so this pick is the cancelled one;
    // its recorded title and filter are still checked.
    const auto picks = i.f.dialogs.ofKind(QStringLiteral("pickFiles"));
    QCOMPARE(picks.size(), std::size_t{1});
    QCOMPARE(picks[0].title, QStringLiteral("Выберите IPA для установки"));
    QCOMPARE(picks[0].text, QStringLiteral("Приложения iPhone (*.ipa)"));
    QCOMPARE(app.status->text(), before);
    QVERIFY(app.installButton->isEnabled());

    // A file with the .ipa suffix but no zip content, so the file filter passes it and only the
    // content check can reject it.
    const QString broken = i.f.data.path() + QStringLiteral("/broken.ipa");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is not a zip archive");
    file.close();
    // Starts true so the check below also fails if the warning callback never runs; the callback
    // records whether busy or the progress bar was already on when the warning appeared.
    bool startedBeforeBox = true;
    i.f.dialogs.onWarning = [&](const QString&) { startedBeforeBox = app.busy || app.progress->isVisible(); };
    i.f.dialogs.pickAnswers.push_back(std::optional<QString>(broken));
    app.installButton->click();
    QVERIFY(!startedBeforeBox);
    QVERIFY(!app.busy);
    QCOMPARE(app.status->text(), QStringLiteral("Файл не является корректным IPA/ZIP."));
    QCOMPARE(i.f.dialogs.ofKind(QStringLiteral("warning")).size(), std::size_t{1});
    // The list still holds only the original application, so nothing reached the phone.
    QCOMPARE(rowNames(app), QStringList{QStringLiteral("Альфа")});
  }

  void showsTheBoxThenReloadsTheList() {
    InstallFixture i;
    Application& app = *i.f.app;
    QStringList rowsAtBox;
    bool busyAtBox = true;
    QString statusAtBox;
    // Snapshots rows, busy state and status at the moment the information box is shown, to prove
    // the order: the box comes first, then the list reloads.
    i.f.dialogs.onAsked = [&](const Asked& asked) {
      if (asked.kind != QStringLiteral("information")) return;
      rowsAtBox = rowNames(app);
      busyAtBox = app.busy;
      statusAtBox = app.status->text();
    };
    i.f.dialogs.pickAnswers.push_back(std::optional<QString>(i.ipa(kNew)));
    app.installButton->click();
    // The install runs asynchronously: right after the click, busy is set and the status names the
    // transfer, and only settle lets it finish.
    QVERIFY(app.busy);
    QCOMPARE(app.status->text(), QStringLiteral("Передаём IPA и устанавливаем на iPhone…"));
    i.f.settle();

    const auto boxes = i.f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].title, QStringLiteral("Установлено"));
    QCOMPARE(boxes[0].text, QStringLiteral("Приложение установлено. При первом открытии на iPhone может понадобиться "
                                           "исходный Apple Account."));
    // The box came first, over the old list; the reload followed.
    QVERIFY(!busyAtBox);
    QCOMPARE(statusAtBox, QStringLiteral("Готово."));
    QCOMPARE(rowsAtBox, QStringList{QStringLiteral("Альфа")});
    // After settle, the reload has added the new package's display name after Альфа.
    QCOMPARE(rowNames(app), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Новое")}));
    QVERIFY(i.f.dialogs.ofKind(QStringLiteral("warning")).empty());
  }

  void showsWhyThePhoneRefused() {
    json config = phone("SER-I", "iPhone Ильи", "17.5", kApps);
    // The simulated phone answers the install with an Error message and then finishes as "silent",
    // so the window has to turn that error text into the refusal message checked below.
    config["install"] = {{"messages", {{{"Error", "APIInternalError"}}}}, {"finish", "silent"}};
    InstallFixture i(config);
    Application& app = *i.f.app;
    i.f.dialogs.pickAnswers.push_back(std::optional<QString>(i.ipa(kNew)));
    app.installButton->click();
    i.f.settle();
    const QString expected = QStringLiteral(
        "iOS отклонила установку: APIInternalError. Проверьте совместимость IPA и исходный Apple Account.");
    QCOMPARE(app.status->text(), expected);
    const auto warnings = i.f.dialogs.ofKind(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), std::size_t{1});
    QCOMPARE(warnings[0].text, expected);
    // No success box was shown and no row was added, so the failed install left the list
    // unchanged.
    QVERIFY(i.f.dialogs.ofKind(QStringLiteral("information")).empty());
    QCOMPARE(rowNames(app), QStringList{QStringLiteral("Альфа")});
  }
};

QTEST_MAIN(InstallTest)
#include "workflows_install_test.moc"
