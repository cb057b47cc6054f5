// Removing an application in a real window: the question, the real device command process
// against the phone simulator, the box, and the list loaded again.
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "window_fixture.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

const std::vector<TestApp> kApps = {{"com.example.alpha", "Альфа", "1.0"}, {"com.example.beta", "Бета", "2.0"}};

// A window opened and listed against one simulated phone that holds kApps.
struct UninstallFixture {
  WindowFixture f;

  explicit UninstallFixture(json config = phone("SER-U", "iPhone Ули", "17.5", kApps)) {
    f.phones.connect({config});
    f.openListed();
  }

  // Row 1 is "Бета". processEvents lets the selection change reach the window, which enables the
  // uninstall button before the test checks it.
  void selectBeta() {
    f.app->table->setCurrentIndex(f.app->model.index(1, 0));
    QCoreApplication::processEvents();
  }
};

// Names both the application and the phone, as the phone's name appears in the fixture's default
// config.
const QString kQuestion = QStringLiteral("Удалить «Бета» с iPhone «iPhone Ули»? Приложение и его данные будут удалены с телефона.");

}  // namespace

class UninstallTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void removesAfterYesThenReloadsTheList() {
    UninstallFixture u;
    Application& app = *u.f.app;
    QVERIFY(!app.uninstallButton->isEnabled());  // no row yet
    u.selectBeta();
    QVERIFY(app.uninstallButton->isEnabled());  // no sign-in needed

    QStringList rowsAtBox;
    QString statusAtBox;
    u.f.dialogs.onAsked = [&](const Asked& asked) {
      if (asked.kind != QStringLiteral("information")) return;
      rowsAtBox = u.f.rowNames();
      statusAtBox = app.status->text();
    };
    // Scripts "Да" for the one question. Without it the answer is "Нет", as noSendsNothing relies
    // on.
    u.f.dialogs.questionAnswers.push_back(true);
    app.uninstallButton->click();
    // Checked straight after the click, before settling: the command is still running, so the
    // window is busy, can be cancelled and blocks a second removal.
    QVERIFY(app.busy);
    QVERIFY(app.cancelButton->isEnabled());
    QVERIFY(!app.uninstallButton->isEnabled());
    QCOMPARE(app.status->text(), QStringLiteral("Удаляем «Бета» с iPhone…"));
    // Waits for the command, the box and the reload to finish.
    u.f.settle();

    const auto questions = u.f.dialogs.ofKind(QStringLiteral("question"));
    QCOMPARE(questions.size(), std::size_t{1});
    QCOMPARE(questions[0].title, QStringLiteral("Удалить приложение?"));
    QCOMPARE(questions[0].text, kQuestion);
    const auto boxes = u.f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].title, QStringLiteral("Удалено"));
    QCOMPARE(boxes[0].text, QStringLiteral("Приложение «Бета» удалено с iPhone."));
    // The box came over the old list; the reload followed.
    QCOMPARE(statusAtBox, QStringLiteral("Готово."));
    QCOMPARE(rowsAtBox, (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета")}));
    QCOMPARE(u.f.rowNames(), QStringList{QStringLiteral("Альфа")});
    QVERIFY(u.f.dialogs.ofKind(QStringLiteral("warning")).empty());
  }

  void noSendsNothing() {
    UninstallFixture u;
    Application& app = *u.f.app;
    u.selectBeta();
    const QString before = app.status->text();
    app.uninstallButton->click();  // the scripted answer is "Нет"
    QCOMPARE(u.f.dialogs.ofKind(QStringLiteral("question")).size(), std::size_t{1});
    QVERIFY(!app.busy);
    QCOMPARE(app.status->text(), before);
    // The phone still has it.
    app.loadApps();
    u.f.settle();
    QCOMPARE(u.f.rowNames(), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета")}));
  }

  void showsWhyThePhoneRefused() {
    json config = phone("SER-U", "iPhone Ули", "17.5", kApps);
    // Maps the simulator's "Uninstall" operation to the error name that the expected texts below
    // quote back.
    config["faults"] = {{"errors", {{"Uninstall", "APIInternalError"}}}};
    UninstallFixture u(config);
    Application& app = *u.f.app;
    u.selectBeta();
    u.f.dialogs.questionAnswers.push_back(true);
    app.uninstallButton->click();
    u.f.settle();
    const QString expected = QStringLiteral("iOS не удалила приложение: APIInternalError.");
    QCOMPARE(app.status->text(), expected);
    const auto warnings = u.f.dialogs.ofKind(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), std::size_t{1});
    QCOMPARE(warnings[0].text, expected);
    QVERIFY(u.f.dialogs.ofKind(QStringLiteral("information")).empty());
    QCOMPARE(u.f.rowNames(), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета")}));
  }
};

QTEST_MAIN(UninstallTest)
#include "workflows_uninstall_test.moc"
