// The phone box fed by scans, and the application table fed by "apps" and the search field.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStringList>

#include "window/application.h"
#include "window/lists.h"

namespace window {

void Application::scan(bool manual) {
  if (busy || scanning) return;
  if (manual) pairingTried.erase(selected);  // "Обновить" asks the selected phone again
  scanning = true;
  controls();
  // Only the command's own time limit ends a scan: nothing else cancels its token.
  spawn([this, ui = uiHandle(), manual, &runner = services.devices] {
    auto result = runner.run(core::Token(), app::DeviceRequest::devices());
    ui([this, manual, result = std::move(result)] { scanned(manual, result); });
  });
}

void Application::scanned(bool manual, const core::Expected<device::Payload>& result) {
  scanning = false;
  controls();
  if (!result) {
    status->setText(QStringLiteral("Для подключения iPhone установите iTunes с сайта Apple. Инструкция — на вкладке «Помощь»."));
    if (manual) fail(result.error());
    return;
  }
  // The same phones with the same names and versions in the same order: nothing to redo.
  if (result->Phones == phones) {
    if (manual && !selected.empty()) loadApps();
    return;
  }
  const std::string previous = selected;
  phones = result->Phones;
  pluggedIn();
  QStringList entries;
  for (const core::Phone& phone : phones) {
    entries << phoneText(phone);
    services.history.remember(phone);
  }
  selected.clear();
  {
    // Filling the box must not select anything on the way; the choice below does.
    const QSignalBlocker quiet(phonesBox);
    phonesBox->clear();
    phonesBox->addItems(entries);
    phonesBox->setCurrentIndex(-1);
  }
  apps.clear();
  filter();
  info->setPlainText(QStringLiteral("Выберите подключённый iPhone."));
  if (const auto chosen = choosePhone(phones, previous)) phonesBox->setCurrentIndex(*chosen);
  else status->setText(QStringLiteral("Подключите iPhone кабелем и выберите его в списке."));
  controls();
}

void Application::selectPhone() {
  const int position = phonesBox->currentIndex();
  if (position >= 0 && position < static_cast<int>(phones.size())) {
    selected = phones[static_cast<std::size_t>(position)].ID;
    loadApps();
  } else {
    selected.clear();
    controls();
  }
}

void Application::loadApps() {
  if (selected.empty() || busy) return;
  const std::string phone = selected;
  deviceWork(QStringLiteral("Загружаем список приложений iPhone…"), app::DeviceRequest::apps(phone),
             [this, phone](device::Payload& result) {
               // A list for a phone that is no longer selected is dropped.
               if (selected != phone) return;
               apps = std::move(result.Apps);
               filter();
               status->setText(QStringLiteral("Приложений на выбранном iPhone: %1").arg(apps.size()));
             });
}

void Application::filter() {
  if (!search) return;
  model.setRows(filterApps(apps, search->text()));
  controls();
}

}  // namespace window
