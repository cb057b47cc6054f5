// Installing an IPA file onto the selected phone.
#include "core/ipa.h"
#include "window/application.h"
#include "window/main_window.h"

namespace window {

void Application::install() {
  if (busy || selected.empty()) return;

  auto picked = services.dialogs.pickFile(window.get(), QStringLiteral("Выберите IPA для установки"),
                                          QStringLiteral("Приложения iPhone (*.ipa)"));
  if (!picked) return fail(picked.error());
  if (!*picked) return;
  const std::string path = (*picked)->toStdString();

  // Checked here, on the window thread, so a wrong file never starts an operation.
  if (auto inspected = core::Inspect(path); !inspected) return fail(inspected.error());

  deviceWork(QStringLiteral("Передаём IPA и устанавливаем на iPhone…"), app::DeviceRequest::install(selected, path),
             [this](device::Payload&) {
               services.dialogs.information(
                   window.get(), QStringLiteral("Установлено"),
                   QStringLiteral("Приложение установлено. При первом открытии на iPhone может понадобиться "
                                  "исходный Apple Account."));
               loadApps();
             });
}

}  // namespace window
