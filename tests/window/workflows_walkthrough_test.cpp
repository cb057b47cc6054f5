// The README's walkthrough, end to end on the demo phone and the stand-in's demo account:
// sign in with the two-factor code, download every application, install one of the IPA files.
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
#include <QTest>

#include "window/main_window.h"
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

}  // namespace

class WalkthroughTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void signInDownloadEverythingAndInstall() {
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
    int row = -1;
    for (int i = 0; i < app.model.RowCount(); ++i) {
      if (app.model.Value(i, 0) == QStringLiteral("Заметки Про")) row = i;
    }
    QVERIFY(row >= 0);
    QCOMPARE(app.model.Value(row, 1), QStringLiteral("3.2.0"));
    app.table->setCurrentIndex(app.model.index(row, 0));
    QCoreApplication::processEvents();
    save(picture(*app.window, nullptr), "4-installed.png");
    QVERIFY(tool.allEnded());
    QVERIFY(leftovers(out).empty());
  }
};

QTEST_MAIN(WalkthroughTest)
#include "workflows_walkthrough_test.moc"
