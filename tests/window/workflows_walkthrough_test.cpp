// The README's walkthrough, end to end on the demo phone and the stand-in's demo account:
// sign in with the two-factor code, download every application, install one of the IPA files,
// download an earlier version of another, and remove the installed one again.
// With VANTORIX_WALKTHROUGH_PICTURES naming a folder it also saves a picture of each step.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "window/dialogs.h"
#include "window/main_window.h"
#include "window/qt_texts.h"
#include "window/versions_dialog.h"
#include "window_fixture.h"
#include "workflows_tool.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

std::vector<json> demoPhones() {
  QFile file(QStringLiteral(DEMO_PHONE));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return json::parse(file.readAll().toStdString())["phones"].get<std::vector<json>>();
}

// The window with `top` (a dialog or a box) drawn over it, centred, under a title strip, the
// way a person sees a modal dialog.
QImage picture(QWidget& window, QWidget* top) {
  QImage image = window.grab().toImage();
  if (!top) return image;
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(0, 0, 0, 70));
  const QPixmap content = top->grab();
  const int strip = 30;
  const QRect frame((image.width() - content.width()) / 2, (image.height() - content.height() - strip) / 2,
                    content.width(), content.height() + strip);
  painter.fillRect(frame.adjusted(-1, -1, 1, 1), QColor(0x70, 0x70, 0x70));
  painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), strip)), QColor(0xf3, 0xf3, 0xf3));
  painter.setPen(Qt::black);
  painter.drawText(QRect(frame.left() + 12, frame.top(), frame.width() - 24, strip), Qt::AlignVCenter,
                   top->windowTitle());
  painter.drawPixmap(frame.left(), frame.top() + strip, content);
  return image;
}

void save(const QImage& image, const char* name) {
  const QByteArray folder = qgetenv("VANTORIX_WALKTHROUGH_PICTURES");
  if (folder.isEmpty()) return;
  QDir().mkpath(QString::fromUtf8(folder));
  image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
}

// A real information box like the one the program shows, for the picture.
QImage withBox(QWidget& window, const Asked& asked) {
  QMessageBox box(QMessageBox::Information, asked.title, asked.text, QMessageBox::Ok, &window);
  box.show();
  QCoreApplication::processEvents();
  QImage image = picture(window, &box);
  box.close();
  return image;
}

// The program's own question box, for the picture.
QImage withQuestion(QWidget& window, const Asked& asked) {
  const auto box = questionBox(&window, asked.title, asked.text);
  box->show();
  QCoreApplication::processEvents();
  QImage image = picture(window, box.get());
  box->close();
  return image;
}

int rowOf(const Application& app, const char* name) {
  for (int i = 0; i < app.model.RowCount(); ++i)
    if (app.model.Value(i, 0) == QString::fromUtf8(name)) return i;
  return -1;
}

}  // namespace

class WalkthroughTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void signInDownloadInstallDownloadAnEarlierVersionAndRemove() {
    useRussianQtTexts(*qApp);  // as the program does: the pictures show Qt's buttons in Russian
    WindowFixture f;
    StandIn tool(f.data.path());
    tool.demo();
    f.client = tool.client();
    f.phones.connect(demoPhones());
    f.open();
    Application& app = *f.app;
    app.window->resize(1100, 760);
    QVERIFY(QTest::qWaitFor([&] { return app.apps.size() == 12 && !app.busy; }, 40000));
    f.settle();

    // 1. Sign in: Apple asks for the code, the code from the README signs in.
    f.dialogs.dialogScripts.push_back([&](QDialog& dialog) {
      dialog.show();
      auto* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
      auto* signIn = dialog.findChild<QPushButton*>(QStringLiteral("signIn"));
      dialog.findChild<QLineEdit*>(QStringLiteral("email"))->setText(QStringLiteral("maria@example.com"));
      dialog.findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("demo-password"));
      signIn->click();
      [&] {
        QVERIFY(QTest::qWaitFor([&] { return signIn->isEnabled(); }, 20000));
        QCOMPARE(message->text(), QStringLiteral("Apple требует код подтверждения. Введите его с доверенного "
                                                 "устройства и нажмите «Войти»."));
      }();
      dialog.findChild<QLineEdit*>(QStringLiteral("code"))->setText(QStringLiteral("123456"));
      save(picture(*app.window, &dialog), "1-sign-in-code.png");
      signIn->click();
      [&] {
        QVERIFY(QTest::qWaitFor([&] { return signIn->isEnabled(); }, 20000));
        QCOMPARE(message->text(), QStringLiteral("Вход выполнен."));
        QTRY_COMPARE(app.account->text(), QStringLiteral("Apple Account: maria@example.com"));
      }();
      save(picture(*app.window, &dialog), "2-signed-in.png");
      dialog.close();
      return dialog.result();
    });
    app.loginButton->click();
    QVERIFY(!QTest::currentTestFailed());

    // 2. Every application of the phone, the installed versions where the phone names them.
    QTemporaryDir saveRoot(QDir::tempPath() + QStringLiteral("/vx-XXXXXX"));  // a short path for the pictures
    const QString out = saveRoot.path() + QStringLiteral("/Загрузки");
    QVERIFY(QDir().mkpath(out));
    QImage downloaded;
    f.dialogs.onAsked = [&](const Asked& asked) {
      if (asked.kind == QStringLiteral("information")) downloaded = withBox(*app.window, asked);
    };
    f.dialogs.questionAnswers.push_back(true);
    f.dialogs.pickAnswers.push_back(std::optional<QString>(out));
    QVERIFY(app.installed->isChecked());
    app.batchButton->click();
    f.settle(120000);
    QVERIFY(f.dialogs.ofKind(QStringLiteral("warning")).empty());
    const auto saved = ipaFiles(out);
    QCOMPARE(saved.size(), std::size_t{12});
    QVERIFY(app.status->text().startsWith(QStringLiteral("Сохранено IPA: 12. ")));
    save(downloaded, "3-downloaded.png");

    // 3. Install the newer "Заметки Про" that the store had (the phone shows no version for it).
    const auto notes = std::find_if(saved.begin(), saved.end(),
                                    [](const std::string& name) { return name.rfind("Заметки Про", 0) == 0; });
    QVERIFY(notes != saved.end());
    f.dialogs.onAsked = {};
    f.dialogs.pickAnswers.push_back(std::optional<QString>(out + QLatin1Char('/') + QString::fromStdString(*notes)));
    app.installButton->click();
    f.settle();
    QVERIFY(f.dialogs.ofKind(QStringLiteral("warning")).empty());
    QCOMPARE(f.dialogs.ofKind(QStringLiteral("information")).back().title, QStringLiteral("Установлено"));
    const int row = rowOf(app, "Заметки Про");
    QVERIFY(row >= 0);
    QCOMPARE(app.model.Value(row, 1), QStringLiteral("3.2.0"));
    app.table->setCurrentIndex(app.model.index(row, 0));
    QCoreApplication::processEvents();
    save(picture(*app.window, nullptr), "4-installed.png");
    QVERIFY(tool.allEnded());
    QVERIFY(leftovers(out).empty());

    // 4. An earlier version of "СберБанк": the store's versions, newest first, the phone's one
    //    marked; the fourth newest is downloaded.
    const int sber = rowOf(app, "СберБанк");
    QVERIFY(sber >= 0);
    app.table->setCurrentIndex(app.model.index(sber, 0));
    QCoreApplication::processEvents();
    const QString earlier = saveRoot.path() + QStringLiteral("/Старые версии");
    QVERIFY(QDir().mkpath(earlier));
    f.dialogs.pickAnswers.push_back(std::optional<QString>(earlier));
    f.dialogs.dialogScripts.push_back([&](QDialog& base) {
      auto& dialog = dynamic_cast<VersionsDialog&>(base);
      dialog.show();
      [&] {
        QCOMPARE(dialog.table->rowCount(), 34);
        QVERIFY(QTest::qWaitFor([&] { return dialog.table->item(19, 1)->text() != QStringLiteral("…"); }, 60000));
        QCOMPARE(dialog.table->item(1, 0)->text(), QStringLiteral("15.4.0 (на iPhone)"));
        QCOMPARE(dialog.table->item(3, 0)->text(), QStringLiteral("15.2.0"));
      }();
      dialog.table->selectRow(3);
      QCoreApplication::processEvents();
      save(picture(*app.window, &dialog), "5-versions.png");
      dialog.downloadButton->click();
      return dialog.result();
    });
    app.versionsButton->click();
    f.settle();
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(f.dialogs.ofKind(QStringLiteral("warning")).empty());
    QCOMPARE(ipaFiles(earlier), std::vector<std::string>{"СберБанк-15.2.0.ipa"});

    // 5. Remove "Заметки Про" from the phone again.
    const int notesRow = rowOf(app, "Заметки Про");
    QVERIFY(notesRow >= 0);
    app.table->setCurrentIndex(app.model.index(notesRow, 0));
    QCoreApplication::processEvents();
    f.dialogs.onAsked = [&](const Asked& asked) {
      if (asked.kind == QStringLiteral("question")) save(withQuestion(*app.window, asked), "6-remove.png");
    };
    f.dialogs.questionAnswers.push_back(true);
    app.uninstallButton->click();
    f.settle();
    QVERIFY(f.dialogs.ofKind(QStringLiteral("warning")).empty());
    QCOMPARE(f.dialogs.ofKind(QStringLiteral("information")).back().title, QStringLiteral("Удалено"));
    QCOMPARE(app.apps.size(), std::size_t{11});
    QCOMPARE(rowOf(app, "Заметки Про"), -1);
    QVERIFY(tool.allEnded());
  }
};

QTEST_MAIN(WalkthroughTest)
#include "workflows_walkthrough_test.moc"
