// Trust in a real window: a phone this computer never paired is asked to trust it (the real
// device command process against the simulator's trust prompt), and "Забыть этот компьютер".
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "window_fixture.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

// The phone tells its name to the pairing command before any trust; the status line uses it.
const QString kPrompt =
    QStringLiteral("Подтвердите доверие на экране iPhone «iPhone Веры»: нажмите «Доверять» и введите код-пароль.");
const QString kLocked = QStringLiteral("Разблокируйте iPhone «iPhone Веры», чтобы он показал запрос доверия.");
const QString kDenied =
    QStringLiteral("На iPhone выбрано «Не доверять». Отключите и снова подключите кабель, чтобы запрос появился снова.");
const QString kNoSession =
    QStringLiteral("Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите.");

// A phone that has never trusted this computer, with one application and this prompt.
json untrusted(json prompt) {
  json config = phone("SER-NEW", "iPhone Веры", "17.5", {{"com.example.alpha", "Альфа", "1.0"}});
  config["paired"] = false;
  config["trustPrompt"] = std::move(prompt);
  return config;
}

// Every text the status line showed, sampled while the test waits.
class StatusTrail {
 public:
  explicit StatusTrail(QLabel* status) {
    QObject::connect(&timer_, &QTimer::timeout, status, [this, status] {
      if (texts.isEmpty() || texts.back() != status->text()) texts << status->text();
    });
    timer_.start(20);
  }
  QStringList texts;

 private:
  QTimer timer_;
};

QStringList warnings(const WindowFixture& f) {
  QStringList out;
  for (const auto& asked : f.dialogs.ofKind(QStringLiteral("warning"))) out << asked.text;
  return out;
}

}  // namespace

class PairTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void pairsTheSelectedPhoneWhileThePromptIsPendingThenListsIt() {
    WindowFixture f;
    f.phones.connect({untrusted({{"acceptAfter", 2}})});
    f.build();
    StatusTrail trail(f.app->status);
    f.show();
    f.settle();
    QVERIFY2(trail.texts.contains(kPrompt), qPrintable(trail.texts.join(" | ")));
    QCOMPARE(f.app->status->text(), QStringLiteral("Приложений на выбранном iPhone: 1"));
    QCOMPARE(f.app->apps.size(), std::size_t{1});
    QVERIFY(warnings(f).isEmpty());
    QCOMPARE(f.phones.pairs.load(), 1);
    // The next scan reads the name the phone now tells this computer.
    f.app->scan(false);
    f.settle();
    QCOMPARE(f.app->phonesBox->currentText(), QStringLiteral("iPhone Веры · iOS 17.5"));
    QCOMPARE(f.phones.pairs.load(), 1);
  }

  void refusedOnceIsNotAskedAgainUntilThePersonAsksOrPlugsItInAgain() {
    WindowFixture f;
    f.phones.connect({untrusted({{"deny", true}})});
    f.open();
    QCOMPARE(f.app->status->text(), kDenied);
    QCOMPARE(warnings(f), QStringList{kDenied});
    QCOMPARE(f.phones.pairs.load(), 1);

    // Loading again by itself does not bring the prompt back.
    f.app->loadApps();
    f.settle();
    QCOMPARE(f.phones.pairs.load(), 1);
    QCOMPARE(f.app->status->text(), kNoSession);

    // "Обновить" is the person asking again.
    f.app->refreshButton->click();
    f.settle();
    QCOMPARE(f.phones.pairs.load(), 2);
    QCOMPARE(f.app->status->text(), kDenied);

    // Unplugged and plugged in again: a new plug-in, asked once more.
    f.phones.connect({});
    f.app->scan(false);
    f.settle();
    f.phones.connect({untrusted({{"deny", true}})});
    f.app->scan(false);
    f.settle();
    QCOMPARE(f.phones.pairs.load(), 3);
  }

  void cancellingWhileThePromptIsPendingStopsIt() {
    WindowFixture f;
    f.phones.connect({untrusted(json::object())});
    f.build();
    f.show();
    QTRY_COMPARE_WITH_TIMEOUT(f.app->status->text(), kPrompt, 40000);
    QVERIFY(f.app->cancelButton->isEnabled());
    f.app->cancelButton->click();
    f.settle();
    QCOMPARE(f.app->status->text(), QStringLiteral("Операция остановлена или iPhone не ответил вовремя."));
    QVERIFY(f.app->apps.empty());
  }

  // Two windows side by side, so the two two-minute waits overlap.
  void aPhoneThatNeverAnswersAndOneThatStaysLockedFailAfterTwoMinutes() {
    WindowFixture silent, locked;
    silent.phones.connect({untrusted(json::object())});
    locked.phones.connect({untrusted({{"lockedForMs", 600000}})});
    for (WindowFixture* f : {&silent, &locked}) f->build();
    StatusTrail lockedTrail(locked.app->status);
    for (WindowFixture* f : {&silent, &locked}) f->show();
    silent.settle(170000);
    locked.settle(170000);
    QCOMPARE(warnings(silent), QStringList{QStringLiteral("iPhone не ответил на запрос доверия.")});
    QCOMPARE(warnings(locked), QStringList{kLocked});
    // While it waited, the status line already asked for the phone to be unlocked.
    QVERIFY2(lockedTrail.texts.contains(kLocked) && !lockedTrail.texts.contains(kPrompt),
             qPrintable(lockedTrail.texts.join(" | ")));
  }

  void forgettingThisComputerAsksFirstAndThenUnpairs() {
    WindowFixture f;
    f.phones.connect({phone("SER-OLD", "iPhone Ильи", "17.5", {{"com.example.alpha", "Альфа", "1.0"}})});
    f.open();
    QCOMPARE(f.app->apps.size(), std::size_t{1});
    QVERIFY(f.app->forgetButton->isEnabled());

    f.app->forgetButton->click();  // answered "Нет"
    f.settle();
    const auto asked = f.dialogs.ofKind(QStringLiteral("question"));
    QCOMPARE(asked.size(), std::size_t{1});
    QCOMPARE(asked[0].title, QStringLiteral("Забыть этот компьютер"));
    QCOMPARE(asked[0].text, QStringLiteral("iPhone «iPhone Ильи» перестанет доверять этому компьютеру. Чтобы снова "
                                           "работать с ним, на iPhone нужно будет ещё раз нажать «Доверять». Забыть?"));
    QCOMPARE(f.app->apps.size(), std::size_t{1});

    f.dialogs.questionAnswers.push_back(true);
    f.app->forgetButton->click();
    f.settle();
    QCOMPARE(f.app->status->text(), QStringLiteral("iPhone «iPhone Ильи» больше не доверяет этому компьютеру."));
    QVERIFY(f.app->apps.empty());
    QVERIFY(warnings(f).isEmpty());

    // Forgotten on purpose: loading again does not prompt the phone at once.
    f.app->loadApps();
    f.settle();
    QCOMPARE(f.phones.pairs.load(), 0);
    QCOMPARE(f.app->status->text(), kNoSession);
  }
};

QTEST_MAIN(PairTest)
#include "workflows_pair_test.moc"
