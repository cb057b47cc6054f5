// Trust: a device command that fails because this computer never paired with the selected
// phone asks the phone to trust it ("pair") and then runs again; "Забыть этот компьютер"
// makes both sides forget the pairing ("unpair"). Pairing starts only for the selected phone,
// and once per plug-in unless the person asks again with "Обновить".
#include <QLabel>

#include <algorithm>

#include "device/pair.h"
#include "window/application.h"
#include "window/main_window.h"

namespace window {
namespace {

// The status line while "pair" waits for the phone.
QString waitingText(std::string_view step, const QString& name) {
  if (step == device::kPairLocked) return QString::fromUtf8(device::kPairLockedText.data(), static_cast<int>(device::kPairLockedText.size())).arg(name);
  return QStringLiteral("Подтвердите доверие на экране iPhone «%1»: нажмите «Доверять» и введите код-пароль.").arg(name);
}

}  // namespace

std::function<core::Expected<device::Payload>(const core::Token&)> Application::trusting(app::DeviceRequest request,
                                                                                        QString text,
                                                                                        core::ProgressSink progress) {
  const bool pairs = request.command != app::DeviceCommand::Pair && request.command != app::DeviceCommand::Unpair;
  const bool mayPair = pairs && !request.phone.empty() && request.phone == selected && !pairingTried.contains(selected);
  const QString name = phoneName(request.phone);
  return [this, &runner = services.devices, ui = uiHandle(), request = std::move(request), mayPair, name,
          text = std::move(text), progress = std::move(progress)](const core::Token& token) -> core::Expected<device::Payload> {
    auto result = runner.run(token, request, progress);
    if (result || !mayPair || result.error().kind != core::ErrorKind::NotPaired) return result;
    ui([this, phone = request.phone, name] {
      pairingTried.insert(phone);
      status->setText(waitingText(device::kPairPrompt, name));
    });
    // The phone names itself in what "pair" reports, before any trust.
    const auto waiting = [this, ui, name](const core::Progress& event) {
      const QString text = waitingText(event.step, event.text.empty() ? name : QString::fromStdString(event.text));
      ui([this, text] {
        if (busy) status->setText(text);
      });
    };
    if (auto paired = runner.run(token, app::DeviceRequest::pair(request.phone), waiting); !paired) return paired;
    ui([this, text] { status->setText(text); });
    return runner.run(token, request, progress);
  };
}

void Application::pluggedIn() {
  // A phone no longer on the cable may be asked again when it comes back.
  std::erase_if(pairingTried, [this](const std::string& id) {
    return std::none_of(phones.begin(), phones.end(), [&](const core::Phone& phone) { return phone.ID == id; });
  });
}

void Application::forgetComputer() {
  if (busy) return;
  if (selected.empty()) {
    status->setText(QStringLiteral("Сначала подключите и выберите iPhone."));
    return;
  }
  const std::string phone = selected;
  const QString name = phoneName(phone);
  if (!services.dialogs.question(window.get(), QStringLiteral("Забыть этот компьютер"),
                                 QStringLiteral("iPhone «%1» перестанет доверять этому компьютеру. Чтобы снова работать "
                                                "с ним, на iPhone нужно будет ещё раз нажать «Доверять». Забыть?")
                                     .arg(name)))
    return;
  // Forgetting must not be answered by a new prompt on the next load.
  pairingTried.insert(phone);
  deviceWork(QStringLiteral("Забываем этот компьютер на iPhone «%1»…").arg(name), app::DeviceRequest::unpair(phone),
             [this, phone, name](device::Payload&) {
               if (selected == phone) {
                 apps.clear();
                 filter();
               }
               status->setText(QStringLiteral("iPhone «%1» больше не доверяет этому компьютеру.").arg(name));
             });
}

}  // namespace window
