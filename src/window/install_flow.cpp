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

  work(
      QStringLiteral("Передаём IPA и устанавливаем на iPhone…"),
      [&runner = services.devices, request = app::DeviceRequest::install(selected, path)](
          const core::Token& token) -> core::Status {
        auto result = runner.run(token, request);
        if (!result) return std::unexpected(result.error());
        return {};
      },
      [this] {
        services.dialogs.information(
            window.get(), QStringLiteral("Установлено"),
            QStringLiteral("Приложение установлено. При первом открытии на iPhone может понадобиться исходный "
                           "Apple Account."));
        loadApps();
      });
}

}  // namespace window
