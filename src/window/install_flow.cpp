// Installing IPA files onto the selected phone: one file as before, several as a planned batch.
#include <QLabel>

#include <memory>

#include "core/ipa.h"
#include "window/application.h"
#include "window/install_batch.h"
#include "window/install_plan.h"
#include "window/main_window.h"
#include "window/progress_text.h"

namespace window {

// Picks one or more IPA files. Several go to the planned batch; a single file is inspected and
// installed with one device command and no confirmation.
void Application::install() {
  if (busy || selected.empty()) return;

  auto picked = services.dialogs.pickFiles(window.get(), QStringLiteral("Выберите IPA для установки"),
                                           QStringLiteral("Приложения iPhone (*.ipa)"));
  if (!picked) return fail(picked.error());
  // A cancelled picker or an empty list ends quietly; only a picker failure reaches `fail`.
  if (!*picked || (*picked)->isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& file : **picked) paths.push_back(file.toStdString());
  if (paths.size() > 1) return installMany(std::move(paths));
  const std::string& path = paths.front();

  // Checked here, on the window thread, so a wrong file never starts an operation.
  const auto inspected = core::Inspect(path);
  if (!inspected) return fail(inspected.error());

  // Held through a shared pointer, so every copy of the progress callback uses the same line
  // object, named from the inspected IPA.
  auto line = std::make_shared<InstallLine>(QString::fromStdString(inspected->Name), 0, 0);
  deviceWork(
      QStringLiteral("Передаём IPA и устанавливаем на iPhone…"), app::DeviceRequest::install(selected, path),
      [this](device::Payload&) {
        services.dialogs.information(
            window.get(), QStringLiteral("Установлено"),
            QStringLiteral("Приложение установлено. При первом открытии на iPhone может понадобиться "
                           "исходный Apple Account."));
        // Reloads the list so the table shows the newly installed application.
        loadApps();
      },
      [this, line](const core::Progress& event) {
        showProgress(line->line(event, TransferMeter::Clock::now()), event.done, event.total);
      });
}

// Takes a copy of the selected phone now, so a change of selection while the question is open can
// be detected before installing.
void Application::installMany(std::vector<std::string> paths) {
  const std::string phone = selected;
  const QString name = phoneName(phone);

  auto plan = std::make_shared<InstallPlan>();
  const std::size_t chosen = paths.size();
  work(
      QStringLiteral("Проверяем выбранные IPA…"),
      [paths = std::move(paths), installed = apps, plan](const core::Token& token) -> core::Status {
        *plan = planInstall(paths, installed, token);
        // A cancel during planning becomes a stopped failure rather than an offer to install a
        // partial plan.
        if (token.cancelled()) return core::fail(core::Error::sentence(app::kStoppedCommand));
        return {};
      },
      [this, plan, phone, name, chosen] {
        status->setText(QStringLiteral("Проверено IPA: %1.").arg(chosen));
        const QString title = QStringLiteral("Установка нескольких IPA");
        const QString lines = leftOutLines(plan->leftOut);
        // If nothing is left to install, only the reasons each file was left out are shown.
        if (plan->install.empty()) {
          status->setText(QStringLiteral("Нечего устанавливать."));
          services.dialogs.information(window.get(), title,
                                       QStringLiteral("Ни одно из выбранных приложений не нужно устанавливать.\n\n") + lines);
          return;
        }
        QString question = QStringLiteral("Установить на «%1» приложений: %2?").arg(name).arg(plan->install.size());
        if (!lines.isEmpty()) question += QStringLiteral("\n\n") + lines;
        if (!services.dialogs.question(window.get(), title, question)) return;
        if (selected != phone) return;  // the phone changed while the box was open
        runInstallPlan(phone, std::move(plan->install));
      });
}

// The plan must not be empty because `front()` is read; installMany returns before calling this in
// that case.
void Application::runInstallPlan(std::string phone, std::vector<PlannedIpa> plan) {
  auto tally = std::make_shared<InstallTally>();
  const int count = static_cast<int>(plan.size());
  // The status line starts with the waiting line for file 1 of `count`, because installEach shows
  // waiting lines only from the second file on.
  QString first = InstallLine(QString::fromStdString(plan.front().app.Name), 1, count).waiting();
  work(
      std::move(first),
      [this, &runner = services.devices, phone = std::move(phone), plan = std::move(plan), tally](const core::Token& token) {
        return installEach(runner, token, phone, plan, *tally,
                           [this](const QString& text, std::uint64_t done, std::uint64_t total) {
                             showProgress(text, done, total);
                           });
      },
      [this, tally, count] {
        // The summary lists each failed file on its own line after the count, for example
        // "Установлено приложений: 3 из 4." followed by one failure line.
        status->setText(QStringLiteral("Установлено IPA: %1 из %2.").arg(tally->installed).arg(count));
        QString text = QStringLiteral("Установлено приложений: %1 из %2.").arg(tally->installed).arg(count);
        if (!tally->failures.isEmpty()) text += QStringLiteral("\nНе установлены:\n") + tally->failures.join(QLatin1Char('\n'));
        services.dialogs.information(window.get(), QStringLiteral("Установлено"), text);
        loadApps();
      });
}

}  // namespace window
