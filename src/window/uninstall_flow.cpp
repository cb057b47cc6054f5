// Removing the selected application from the selected phone, after the user confirms it.
#include <algorithm>

#include "window/application.h"
#include "window/main_window.h"

namespace window {

void Application::uninstall() {
  // With the window busy or no phone selected the call does nothing, so the question never opens
  // over other work.
  if (busy || selected.empty()) return;
  const core::App* chosen = currentApp();
  if (!chosen) return;
  // The identifier and name are copied out before the question, whose dialog runs its own event
  // loop; the row pointer is not used after it.
  const std::string bundle = chosen->ID;
  const QString name = QString::fromStdString(chosen->Name);

  if (!services.dialogs.question(
          window.get(), QStringLiteral("Удалить приложение?"),
          QStringLiteral("Удалить «%1» с iPhone «%2»? Приложение и его данные будут удалены с телефона.")
              .arg(name, phoneName(selected))))
    return;

  deviceWork(QStringLiteral("Удаляем «%1» с iPhone…").arg(name), app::DeviceRequest::uninstall(selected, bundle),
             [this, name](device::Payload&) {
               services.dialogs.information(window.get(), QStringLiteral("Удалено"),
                                            QStringLiteral("Приложение «%1» удалено с iPhone.").arg(name));
               // The list is read again from the phone, so the removed application leaves the
               // table.
               loadApps();
             });
}

}  // namespace window
