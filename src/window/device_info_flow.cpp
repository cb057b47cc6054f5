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
  deviceWork(QStringLiteral("Читаем сведения об iPhone…"), app::DeviceRequest::info(selected),
             [this](device::Payload& result) { info->setPlainText(detailsText(result.Details)); });
}

}  // namespace window
