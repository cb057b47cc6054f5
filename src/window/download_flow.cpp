// Downloading the IPA of one application or of all of them.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTableView>

#include <memory>

#include "window/application.h"
#include "window/main_window.h"
#include "window/download_batch.h"

namespace window {

void Application::download(bool all) {
  if (busy || selected.empty()) return;

  std::vector<core::App> list;
  if (all) {
    // The whole list of the phone, whatever the search leaves in the table.
    list = apps;
    if (!services.dialogs.question(window.get(), QStringLiteral("Загрузить все приложения?"),
                                   QStringLiteral("Приложения iPhone будут загружены по очереди, одно за другим. "
                                                  "Это может занять много времени. Продолжить?")))
      return;
  } else {
    const core::App* chosen = currentApp();
    if (!chosen) return;
    list = {*chosen};
  }
  saveIPAs(std::move(list), std::nullopt);
}

void Application::saveIPAs(std::vector<core::App> list, std::optional<bool> installedVersion) {
  DownloadBatch batch;
  batch.list = std::move(list);
  auto picked = services.dialogs.pickFolder(window.get(), QStringLiteral("Папка для сохранения IPA"));
  if (!picked) return fail(picked.error());
  if (!*picked) return;
  // The picker answers with "/" everywhere; the user reads the folder in the system's own form.
  const QString folderText = QDir::toNativeSeparators(**picked);
  batch.saveFolder = folderText.toStdString();
  // Read now: ticking the box later does not change this operation.
  batch.installed = installedVersion.value_or(installed->isChecked());

  auto tally = std::make_shared<DownloadTally>();
  work(
      QStringLiteral("Загрузка IPA. Подготовка модуля Apple при первом запуске может занять несколько минут…"),
      [this, &client = services.store, ui = uiHandle(), batch = std::move(batch), tally](const core::Token& token) {
        return downloadBatch(client, token, batch, *tally, [this, ui](const QString& line) {
          ui([this, line] { status->setText(line); });
        });
      },
      [this, tally, folderText] {
        status->setText(
            QStringLiteral("Сохранено IPA: %1. %2").arg(QString::number(tally->count), QString::fromStdString(tally->last)));
        services.dialogs.information(
            window.get(), QStringLiteral("IPA сохранён"),
            QStringLiteral("Сохранено файлов: %1\nПапка: %2").arg(QString::number(tally->count), folderText));
      });
}

}  // namespace window
