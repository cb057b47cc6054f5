// The account line and the sign-in and sign-out buttons.
#include <QLabel>

#include <chrono>

#include "window/application.h"
#include "window/main_window.h"
#include "window/signin_dialog.h"

namespace window {
namespace {

// Apple may take its time, but the account line must not wait for minutes.
constexpr std::chrono::seconds kAccountLimit{20};

QString signedOut() { return QStringLiteral("Apple Account: вход не выполнен"); }

}  // namespace

void Application::login() {
  if (busy) return;
  SigninHooks hooks;
  hooks.signedIn = [this] { refreshAccount(); };
  hooks.spawn = [this](std::function<void()> job) { spawn(std::move(job)); };
  SigninDialog dialog(services.store, window.get(), std::move(hooks));
  services.dialogs.run(dialog);
}

void Application::logout() {
  work(
      QStringLiteral("Выходим из Apple Account…"),
      [&client = services.store](const core::Token& token) { return client.Logout(token); },
      [this] { account->setText(signedOut()); });
}

void Application::refreshAccount() {
  if (busy) return;
  spawn([this, ui = uiHandle(), &client = services.store] {
    const core::Token limited = core::Token().derive(kAccountLimit);
    auto name = client.Account(limited);
    limited.cancel();  // releases the limit
    // The reason is never shown: a failed query just means nobody is signed in for us.
    ui([this, name = std::move(name)] {
      account->setText(name ? QStringLiteral("Apple Account: ") + QString::fromStdString(*name) : signedOut());
    });
  });
}

}  // namespace window
