// Sign-in dialog, account line and sign-out in a real window, with the download-tool stand-in
// as a real child process.
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>

#include "store/known_failures.h"
#include "window/signin_dialog.h"
#include "window_fixture.h"
#include "workflows_tool.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

const QString kEnterBoth = QStringLiteral("Введите Apple Account и пароль.");
const QString kNoCyrillic = QStringLiteral("Введите пароль без кириллицы, при английской раскладке.");
const QString kCyrillicTyped =
    QStringLiteral("В пароле обнаружена кириллица. Переключите раскладку и введите пароль заново.");
const QString kAsking = QStringLiteral("Обращаемся к Apple. При первом входе подготовка может занять несколько минут…");
const QString kCodeNeeded =
    QStringLiteral("Apple требует код подтверждения. Введите его с доверенного устройства и нажмите «Войти».");
const QString kSignedIn = QStringLiteral("Вход выполнен.");
const QString kSignedOutLine = QStringLiteral("Apple Account: вход не выполнен");

// The dialog's controls, found the way an accessibility client would: by their names.
struct Form {
  explicit Form(QDialog& shown)
      : dialog(&shown),
        email(shown.findChild<QLineEdit*>(QStringLiteral("email"))),
        password(shown.findChild<QLineEdit*>(QStringLiteral("password"))),
        code(shown.findChild<QLineEdit*>(QStringLiteral("code"))),
        message(shown.findChild<QLabel*>(QStringLiteral("message"))),
        signIn(shown.findChild<QPushButton*>(QStringLiteral("signIn"))),
        resend(shown.findChild<QPushButton*>(QStringLiteral("resend"))),
        finished(shown.findChild<QPushButton*>(QStringLiteral("finished"))) {}
  QDialog* dialog;
  QLineEdit* email;
  QLineEdit* password;
  QLineEdit* code;
  QLabel* message;
  QPushButton* signIn;
  QPushButton* resend;
  QPushButton* finished;

  void fill(const QString& name, const QString& secret, const QString& twoFactor = {}) const {
    email->setText(name);
    password->setText(secret);
    code->setText(twoFactor);
  }
  // Until the request in flight has come back.
  bool answered(int timeoutMs = 20000) const {
    return QTest::qWaitFor([this] { return signIn->isEnabled(); }, timeoutMs);
  }
};

// A window whose store client runs the stand-in with the data folder as its state.
struct AccountFixture {
  WindowFixture f;
  StandIn tool{f.data.path()};

  explicit AccountFixture(const json& steps = {}) {
    if (steps.is_null()) tool.demo();
    else tool.scenario(steps);
    f.client = tool.client();
    f.phones.connect({});
    f.open();
    // The account query of the start has run its tool and is shown.
    // A constructor cannot return a failure; it is recorded for the test all the same.
    QTest::qVerify(QTest::qWaitFor([this] { return !tool.runs().empty(); }, 10000), "the start-up account query ran", "", __FILE__, __LINE__);
    f.settle();
  }

  // Opens the sign-in dialog through the window's button; `script` acts in it.
  void signInWith(std::function<void(Form&)> script) {
    f.dialogs.dialogScripts.push_back([script = std::move(script)](QDialog& dialog) {
      dialog.show();
      Form form(dialog);
      script(form);
      dialog.close();
      return dialog.result();
    });
    f.app->loginButton->click();
  }

  std::vector<json> logins() const {
    std::vector<json> sent;
    for (const auto& run : tool.runs()) {
      const auto args = run["args"].get<std::vector<std::string>>();
      if (std::find(args.begin(), args.end(), "login") != args.end()) sent.push_back(json::parse(run["stdin"].get<std::string>()));
    }
    return sent;
  }
};

QString text(const json& object, const char* key) { return QString::fromStdString(object.value(key, std::string())); }

// A sign-in that takes `delay` seconds and tells the test through `marker` when it runs.
json slowLogin(double delay, const std::string& marker) {
  return json::array({{{"when", {"auth", "login"}}, {"ready", marker}, {"delay", delay}, {"stdout", "{\"success\":true}\n"}},
                      {{"when", {"auth", "info"}}, {"stdout", "{\"success\":true,\"email\":\"me@example.com\"}\n"}}});
}

}  // namespace

class AccountTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void refusesMissingFieldsAndCyrillicWithoutRunningTheTool() {
    AccountFixture a;
    const std::size_t runsAtStart = a.tool.runs().size();
    a.signInWith([&](Form& form) {
      const struct {
        QString email, password, expected;
      } cases[] = {
          {QString(), QStringLiteral("secret"), kEnterBoth},
          {QStringLiteral("   "), QStringLiteral("secret"), kEnterBoth},
          {QStringLiteral("me@example.com"), QString(), kEnterBoth},
          {QStringLiteral("me@example.com"), QStringLiteral("se\u0441ret"), kNoCyrillic},  // Cyrillic es
          {QStringLiteral("me@example.com"), QStringLiteral("\u0500x"), kNoCyrillic},      // Cyrillic Supplement
      };
      for (const auto& c : cases) {
        form.fill(c.email, c.password);
        form.message->clear();
        form.signIn->click();
        QCOMPARE(form.message->text(), c.expected);
      }

      // Typing a Cyrillic letter warns at once; the password stays as typed.
      form.password->clear();
      form.message->clear();
      QTest::keyClicks(form.password, QStringLiteral("pa"));
      QVERIFY(form.message->text().isEmpty());
      // A letter typed in the Russian layout, as the keyboard delivers it.
      QTest::sendKeyEvent(QTest::Click, form.password, Qt::Key_unknown, QStringLiteral("\u0440"), Qt::NoModifier);
      QCOMPARE(form.message->text(), kCyrillicTyped);
      QCOMPARE(form.password->text(), QStringLiteral("pa\u0440"));
      form.resend->click();
      QCOMPARE(form.message->text(), kNoCyrillic);

      // Without the letter the same password goes out.
      QTest::keyClick(form.password, Qt::Key_Backspace);
      form.signIn->click();
      QCOMPARE(form.message->text(), kAsking);
      QVERIFY(form.answered());
    });
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(a.tool.runs().size(), runsAtStart + 1);
    QCOMPARE(a.logins().size(), std::size_t{1});
    QCOMPARE(text(a.logins()[0], "password"), QStringLiteral("pa"));
  }

  void demandsTheCodeThenSignsIn() {
    AccountFixture a;  // the stand-in's demo account, whose code is 123456
    QCOMPARE(a.f.app->account->text(), kSignedOutLine);
    a.signInWith([&](Form& form) {
      QCOMPARE(form.code->maxLength(), 8);
      form.fill(QStringLiteral("  me@example.com "), QStringLiteral(" pa ss "));
      form.signIn->click();
      // While the request is in flight only the code and "Готово" stay usable.
      QCOMPARE(form.message->text(), kAsking);
      QVERIFY(!form.signIn->isEnabled() && !form.resend->isEnabled());
      QVERIFY(!form.email->isEnabled() && !form.password->isEnabled());
      QVERIFY(form.code->isEnabled() && form.finished->isEnabled());
      QVERIFY(form.answered());
      QCOMPARE(form.message->text(), kCodeNeeded);

      // Asking again sends no code, even a typed one, and empties the field.
      form.code->setText(QStringLiteral("654321"));
      form.resend->click();
      QVERIFY(form.code->text().isEmpty());
      QVERIFY(form.answered());
      QCOMPARE(form.message->text(), kCodeNeeded);

      form.code->setText(QStringLiteral(" 123456 "));
      form.signIn->click();
      QVERIFY(form.answered());
      QCOMPARE(form.message->text(), kSignedIn);
      QVERIFY(form.password->text().isEmpty());
      QVERIFY(form.code->text().isEmpty());
      QVERIFY(form.dialog->isVisible());  // stays open until the user closes it
      // The account line follows the successful sign-in at once.
      QTRY_COMPARE(a.f.app->account->text(), QStringLiteral("Apple Account: me@example.com"));
    });
    QVERIFY(!QTest::currentTestFailed());

    const auto sent = a.logins();
    QCOMPARE(sent.size(), std::size_t{3});
    const char* codes[] = {"", "", "123456"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
      QCOMPARE(text(sent[i], "email"), QStringLiteral("me@example.com"));
      QCOMPARE(text(sent[i], "password"), QStringLiteral(" pa ss "));
      QCOMPARE(text(sent[i], "code"), QString::fromLatin1(codes[i]));
    }
    for (const auto& run : a.tool.runs()) QVERIFY(!run["args"].dump().contains("pa ss"));
    QVERIFY(a.tool.allEnded());
  }

  void followsTheToolsOwnOutputShape() {
    // Log lines with level and time, a code prompt that ends normally, plain text beside the JSON.
    const std::string time = "\"time\":\"2026-12-15T10:00:00Z\"";
    AccountFixture a(json::array({
        {{"when", {"auth", "login"}},
         {"stdin", "\"code\":\"\""},
         {"stdout", "{\"level\":\"warn\",\"message\":\"2FA code is required\"," + time + "}\n"},
         {"stderr", "Enter 2FA code: "}},
        {{"when", {"auth", "login"}},
         {"stdout", "{\"email\":\"maria@example.com\",\"level\":\"info\",\"name\":\"Мария\",\"success\":true," + time + "}\n"}},
        {{"when", {"auth", "info"}},
         {"stdout", "{\"level\":\"debug\",\"message\":\"reading keychain\"," + time + "}\n"
                    "{\"email\":\"maria@example.com\",\"level\":\"info\",\"success\":true," + time + "}\n"}},
    }));
    a.signInWith([&](Form& form) {
      form.fill(QStringLiteral("maria@example.com"), QStringLiteral("secret"));
      form.signIn->click();
      QVERIFY(form.answered());
      QCOMPARE(form.message->text(), kCodeNeeded);
      form.code->setText(QStringLiteral("123456"));
      form.signIn->click();
      QVERIFY(form.answered());
      QCOMPARE(form.message->text(), kSignedIn);
    });
    QVERIFY(!QTest::currentTestFailed());
    // The sign-in refreshed the account line: a second account query after the one at start.
    const auto queries = [&] {
      const auto requests = a.tool.requests();
      return std::count(requests.begin(), requests.end(), std::vector<std::string>{"auth", "info"});
    };
    QTRY_COMPARE(queries(), 2);
    a.f.settle();
    QCOMPARE(a.f.app->account->text(), QStringLiteral("Apple Account: maria@example.com"));
  }

  void ignoresASecondClickWhileARequestRuns() {
    RunningMarker running;
    AccountFixture a(slowLogin(1.5, running.path()));
    a.signInWith([&](Form& form) {
      form.fill(QStringLiteral("me@example.com"), QStringLiteral("secret"));
      form.signIn->click();
      QVERIFY(running.wait());
      // The buttons are disabled; a click that reaches them anyway is ignored too.
      form.signIn->click();
      form.resend->click();
      QMetaObject::invokeMethod(form.signIn, "clicked", Q_ARG(bool, false));
      QMetaObject::invokeMethod(form.resend, "clicked", Q_ARG(bool, false));
      QCOMPARE(form.message->text(), kAsking);
      QVERIFY(form.answered());
      QCOMPARE(form.message->text(), kSignedIn);
    });
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(a.logins().size(), std::size_t{1});
  }

  void closingStopsTheRequestAndDropsItsAnswer() {
    // By the close box and by "Готово".
    for (const bool byButton : {false, true}) {
      RunningMarker running;
      AccountFixture a(slowLogin(60, running.path()));
      a.f.settle();
      const std::size_t runsAtStart = a.tool.runs().size();
      const QString lineAtStart = a.f.app->account->text();
      a.f.dialogs.dialogScripts.push_back([&](QDialog& dialog) {
        dialog.show();
        Form form(dialog);
        form.fill(QStringLiteral("me@example.com"), QStringLiteral("secret"), QStringLiteral("1234"));
        form.signIn->click();
        [&] { QVERIFY(running.wait()); }();
        if (byButton) form.finished->click();
        else dialog.close();
        [&] {
          QVERIFY(!dialog.isVisible());
          QVERIFY(form.password->text().isEmpty());
          QVERIFY(form.code->text().isEmpty());
          // The tool is killed, the worker ends, and nothing of it reaches the dialog.
          QVERIFY(QTest::qWaitFor([&] { return a.tool.runs().size() == runsAtStart + 1 && a.tool.allEnded(); }, 5000));
          QVERIFY(QTest::qWaitFor([&] { return a.f.app->runningWorkers() == 0; }, 5000));
          QTest::qWait(100);
          QCOMPARE(form.message->text(), kAsking);
          QVERIFY(!form.signIn->isEnabled());
        }();
        return dialog.result();
      });
      a.f.app->loginButton->click();
      QVERIFY(!QTest::currentTestFailed());
      a.f.settle();
      // No account refresh, no box.
      QCOMPARE(a.tool.runs().size(), runsAtStart + 1);
      QCOMPARE(a.f.app->account->text(), lineAtStart);
      QVERIFY(a.f.dialogs.ofKind(QStringLiteral("warning")).empty());
    }
  }

  void accountLineFollowsSignInSignOutAndTimeOut() {
    AccountFixture a;  // demo account
    QCOMPARE(a.f.app->account->text(), kSignedOutLine);
    a.signInWith([&](Form& form) {
      form.fill(QStringLiteral("me@example.com"), QStringLiteral("secret"), QStringLiteral("123456"));
      form.signIn->click();
      QVERIFY(form.answered());
    });
    QTRY_COMPARE(a.f.app->account->text(), QStringLiteral("Apple Account: me@example.com"));

    // A sign-out that fails keeps the line and shows why.
    a.tool.scenario(json::array({{{"when", {"auth", "revoke"}}, {"stderr", "{\"error\":\"keychain locked\"}\n"}, {"exit", 1}}}));
    a.f.app->logoutButton->click();
    a.f.settle();
    QCOMPARE(a.f.app->status->text(), QStringLiteral("keychain locked"));
    QCOMPARE(a.f.dialogs.ofKind(QStringLiteral("warning")).size(), std::size_t{1});
    QCOMPARE(a.f.app->account->text(), QStringLiteral("Apple Account: me@example.com"));

    a.tool.demo();
    a.f.app->logoutButton->click();
    QVERIFY(a.f.app->busy);
    QCOMPARE(a.f.app->status->text(), QStringLiteral("Выходим из Apple Account…"));
    a.f.settle();
    QCOMPARE(a.f.app->status->text(), QStringLiteral("Готово."));
    QCOMPARE(a.f.app->account->text(), kSignedOutLine);
    a.f.app->refreshAccount();
    a.f.settle();
    QCOMPARE(a.f.app->account->text(), kSignedOutLine);  // the tool forgot the account too

    // An account query that would answer after 30 seconds is given up after 20, silently.
    a.tool.scenario(json::array({{{"when", {"auth", "info"}}, {"stdout", "{\"success\":true,\"email\":\"me@example.com\"}\n"}}}));
    a.f.app->refreshAccount();
    QTRY_COMPARE(a.f.app->account->text(), QStringLiteral("Apple Account: me@example.com"));
    a.tool.scenario(json::array(
        {{{"when", {"auth", "info"}}, {"delay", 30}, {"stdout", "{\"success\":true,\"email\":\"me@example.com\"}\n"}}}));
    a.f.app->refreshAccount();
    QTRY_COMPARE_WITH_TIMEOUT(a.f.app->account->text(), kSignedOutLine, 28000);
    QVERIFY(a.tool.allEnded());
    QCOMPARE(a.f.dialogs.ofKind(QStringLiteral("warning")).size(), std::size_t{1});  // only the sign-out's
  }

  void signInAndSignOutShowTheSameSentenceForAKnownFailure() {
    AccountFixture a(json::array());
    const auto failWith = [&](const char* command, const std::string& error) {
      a.tool.scenario(json::array({{{"when", {"auth", command}}, {"fail", error}}}));
    };
    for (const auto& known : store::knownFailures()) {
      const std::string error = std::string("request failed: ") + known.fragments.front();
      const QString expected = QString::fromUtf8(known.sentence) + QStringLiteral(" Подробности: ") +
                               QString::fromStdString(error);
      failWith("login", error);
      a.signInWith([&](Form& form) {
        form.fill(QStringLiteral("me@example.com"), QStringLiteral("secret"));
        form.signIn->click();
        QVERIFY(form.answered());
        QCOMPARE(form.message->text(), expected);
      });
      QVERIFY(!QTest::currentTestFailed());

      failWith("revoke", error);
      a.f.app->logoutButton->click();
      a.f.settle();
      QCOMPARE(a.f.app->status->text(), expected);
    }
    // The demand for a code keeps its own sentence.
    failWith("login", "auth code is required");
    a.signInWith([&](Form& form) {
      form.fill(QStringLiteral("me@example.com"), QStringLiteral("secret"));
      form.signIn->click();
      QVERIFY(form.answered());
      QCOMPARE(form.message->text(), kCodeNeeded);
    });
  }

  void passwordFocusSwitchesTheKeyboardLayout() {
    WindowFixture f;
    f.phones.connect({});
    f.open();
    int switches = 0;
    SigninHooks hooks;
    hooks.switchKeyboard = [&] { ++switches; };
    SigninDialog dialog(f.client, f.app->window.get(), hooks);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    Form form(dialog);
    form.email->setFocus();
    QTRY_VERIFY(form.email->hasFocus());
    QCOMPARE(switches, 0);
    form.password->setFocus();
    QTRY_VERIFY(form.password->hasFocus());
    QCOMPARE(switches, 1);
    form.code->setFocus();  // losing the focus switches nothing
    QTRY_VERIFY(form.code->hasFocus());
    QCOMPARE(switches, 1);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Вход в Apple Account"));
    QVERIFY(dialog.minimumSize() == QSize(640, 440));
    QCOMPARE(form.password->echoMode(), QLineEdit::Password);
    // An accessibility client finds each field by its label and each button by its text.
    const std::pair<QWidget*, QString> named[] = {
        {form.email, QStringLiteral("Apple Account (email или телефон)")},
        {form.password, QStringLiteral("Пароль")},
        {form.code, QStringLiteral("Код подтверждения, если Apple запросила его")},
        {form.signIn, QStringLiteral("Войти")},
        {form.resend, QStringLiteral("Запросить код повторно")},
        {form.finished, QStringLiteral("Готово")},
    };
    for (const auto& [widget, name] : named) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      QVERIFY(accessible);
      QCOMPARE(accessible->text(QAccessible::Name), name);
    }
    dialog.close();
  }
};

QTEST_MAIN(AccountTest)
#include "workflows_account_test.moc"
