#include "window/signin_dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <openssl/crypto.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "core/cancel.h"
#include "store/wipe.h"

namespace window {
namespace {

// Independent of the main window's cancel button: a first sign-in may prepare for minutes.
constexpr std::chrono::seconds kSignInLimit{600};
constexpr int kCodeLength = 8;

QString tr8(const char* text) { return QString::fromUtf8(text); }

std::string utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The worker's copy of the password lives in one place on the heap, so that moving it to the
// worker leaves no stray bytes behind; the intermediate UTF-8 bytes are cleansed at once.
std::unique_ptr<std::string> secretUtf8(const QString& text) {
  QByteArray bytes = text.toUtf8();
  auto secret = std::make_unique<std::string>(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return secret;
}

QLabel* wrapped(const char* text, QWidget* parent) {
  auto* label = new QLabel(tr8(text), parent);
  label->setWordWrap(true);
  return label;
}

// The label names the field for screen readers and other accessibility clients too.
QLineEdit* field(QVBoxLayout* layout, const char* caption, const char* name, QWidget* parent) {
  QLabel* label = wrapped(caption, parent);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAccessibleName(label->text());
  label->setBuddy(edit);
  layout->addWidget(label);
  layout->addWidget(edit);
  return edit;
}

QPushButton* button(const char* text, const char* name, QWidget* parent) {
  auto* push = new QPushButton(tr8(text), parent);
  push->setObjectName(QString::fromLatin1(name));
  push->setAutoDefault(false);  // Enter in a field must not send a half-typed request
  push->setDefault(false);
  return push;
}

}  // namespace

bool hasCyrillic(const QString& text) {
  // Both blocks lie in the Basic Multilingual Plane, so UTF-16 units suffice.
  for (const QChar c : text) {
    if (c.unicode() >= 0x0400 && c.unicode() <= 0x052F) return true;
  }
  return false;
}

SigninDialog::SigninDialog(const store::Client& store, QWidget* parent, SigninHooks hooks)
    : QDialog(parent),
      store_(store),
      hooks_(std::move(hooks)),
      dead_(std::make_shared<std::atomic<std::uint32_t>>(0)) {
  setWindowTitle(tr8("Вход в Apple Account"));
  setMinimumSize(640, 440);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wrapped("Войдите в аккаунт, которым ранее получали приложения. Пароль и код передаются напрямую "
                            "Apple, без терминала.",
                            this));
  email_ = field(layout, "Apple Account (email или телефон)", "email", this);
  password_ = field(layout, "Пароль", "password", this);
  password_->setEchoMode(QLineEdit::Password);
  code_ = field(layout, "Код подтверждения, если Apple запросила его", "code", this);
  code_->setMaxLength(kCodeLength);
  message_ = wrapped("Пароль вводится при английской раскладке. Переключение выполнится при выборе поля.", this);
  message_->setObjectName(QStringLiteral("message"));
  layout->addWidget(message_);

  auto* row = new QHBoxLayout;
  signInButton_ = button("Войти", "signIn", this);
  resend_ = button("Запросить код повторно", "resend", this);
  QPushButton* finished = button("Готово", "finished", this);
  row->addWidget(signInButton_);
  row->addWidget(resend_);
  row->addWidget(finished);
  layout->addLayout(row);
  layout->addWidget(wrapped("Если уведомления нет: на доверенном устройстве откройте Настройки → Apple Account → Вход "
                            "и безопасность → Двухфакторная аутентификация → Получить код. Повторный запрос — новое "
                            "обращение к Apple; доставкой кода управляет Apple.",
                            this));
  layout->addStretch(1);

  password_->installEventFilter(this);
  connect(password_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (hasCyrillic(text))
      message_->setText(tr8("В пароле обнаружена кириллица. Переключите раскладку и введите пароль заново."));
  });
  connect(signInButton_, &QPushButton::clicked, this, [this] { signIn(false); });
  connect(resend_, &QPushButton::clicked, this, [this] { signIn(true); });
  connect(finished, &QPushButton::clicked, this, &QDialog::accept);
}

SigninDialog::~SigninDialog() { shut(); }

void SigninDialog::done(int result) {
  shut();
  QDialog::done(result);
}

void SigninDialog::shut() {
  // The flag goes first, so a request that ends during the cancel finds it set.
  if (dead_->exchange(1) != 0) return;
  if (cancel_) cancel_();
  password_->clear();
  code_->clear();
}

bool SigninDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == password_ && event->type() == QEvent::FocusIn && hooks_.switchKeyboard) hooks_.switchKeyboard();
  return QDialog::eventFilter(watched, event);
}

void SigninDialog::setRunning(bool running) {
  running_ = running;
  signInButton_->setEnabled(!running);
  resend_->setEnabled(!running);
  email_->setEnabled(!running);
  password_->setEnabled(!running);
}

void SigninDialog::signIn(bool resend) {
  if (running_ || dead_->load() != 0) return;
  const QString email = email_->text().trimmed();
  const QString password = password_->text();  // exactly as typed, spaces included
  if (email.isEmpty() || password.isEmpty()) {
    message_->setText(tr8("Введите Apple Account и пароль."));
    return;
  }
  QString code = code_->text().trimmed();
  if (hasCyrillic(password)) {
    message_->setText(tr8("Введите пароль без кириллицы, при английской раскладке."));
    return;
  }
  if (resend) {
    // A new request without a code makes Apple send a fresh one.
    code.clear();
    code_->clear();
  }

  setRunning(true);
  message_->setText(tr8("Обращаемся к Apple. При первом входе подготовка может занять несколько минут…"));
  const core::Token token = core::Token().derive(kSignInLimit);
  cancel_ = [token] { token.cancel(); };

  // Made here, on the window thread; the worker only moves it on or drops it.
  std::function<void(core::Status)> completion = [dialog = QPointer<SigninDialog>(this),
                                                  dead = dead_](const core::Status& result) {
    if (dead->load() != 0 || !dialog) return;
    dialog->finish(result);
  };
  auto request = [store = store_, token, email = utf8(email), password = secretUtf8(password), code = utf8(code),
                  dead = dead_, completion = std::move(completion)]() mutable {
    core::Status result;
    {
      const store::Wipe wipe(*password);  // cleansed as soon as Login returns
      result = store.Login(token, email, *password, code);
    }
    password.reset();
    token.cancel();  // releases the limit
    if (dead->load() != 0) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), result = std::move(result)] { completion(result); },
        Qt::QueuedConnection);
  };
  // std::function needs a copyable job: the password's single heap copy goes along by pointer.
  auto job = std::make_shared<decltype(request)>(std::move(request));
  if (hooks_.spawn) hooks_.spawn([job] { (*job)(); });
  else std::thread([job] { (*job)(); }).detach();
}

void SigninDialog::finish(const core::Status& result) {
  setRunning(false);
  if (!result) {
    message_->setText(QString::fromStdString(result.error().message));
    return;
  }
  password_->clear();
  code_->clear();
  message_->setText(tr8("Вход выполнен."));
  if (hooks_.signedIn) hooks_.signedIn();
}

}  // namespace window
