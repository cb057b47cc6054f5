// The "Устройство" page: the selected phone's details, read by the device command "info".
#include <QLabel>
#include <QPlainTextEdit>

#include "window/application.h"
#include "window/lists.h"

namespace window {

void Application::deviceInfo() {
  if (selected.empty()) {
    status->setText(QStringLiteral("Сначала подключите и выберите iPhone."));
    return;
  }
  const std::string phone = selected;
  auto text = std::make_shared<QString>();
  work(
      QStringLiteral("Читаем сведения об iPhone…"),
      [&runner = services.devices, phone, text](const core::Token& token) -> core::Status {
        auto result = runner.run(token, app::DeviceRequest::info(phone));
        if (!result) return std::unexpected(result.error());
        *text = detailsText(result->Details);
        return {};
      },
      [this, text] { info->setPlainText(*text); });
}

}  // namespace window
