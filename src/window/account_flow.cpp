// The account line and the sign-in and sign-out buttons.
#include <QLabel>

#include <chrono>

#include "window/application.h"

namespace window {

void Application::login() {
  if (busy) return;
  // The sign-in dialog comes with the sign-in workflow.
}

void Application::logout() {
  work(
      QStringLiteral("Выходим из Apple Account…"),
      [&client = store](const core::Token& token) { return client.Logout(token); },
      [this] { account->setText(QStringLiteral("Apple Account: вход не выполнен")); });
}

void Application::refreshAccount() {
  if (busy) return;
  spawn([this, ui = uiHandle(), &client = store] {
    using namespace std::chrono_literals;
    const core::Token limited = core::Token().derive(20s);
    auto name = client.Account(limited);
    limited.cancel();
    ui([this, name = std::move(name)] {
      account->setText(name ? QStringLiteral("Apple Account: ") + QString::fromStdString(*name)
                            : QStringLiteral("Apple Account: вход не выполнен"));
    });
  });
}

}  // namespace window
