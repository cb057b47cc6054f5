#include "app/device_main.h"

#include <cstdio>

#include "device/device.h"

namespace app {

device::Result deviceCommand(const std::vector<std::string>& args) {
  const auto failed = [](std::string message) {
    device::Result result;
    result.Error = std::move(message);
    return result;
  };
  if (args.empty()) return failed("Не указана команда");

  const std::string& command = args[0];
  core::Expected<device::Result> outcome;
  if (command == "devices") {
    outcome = device::Scan();
  } else if (command == "apps" || command == "info" || command == "install") {
    if (args.size() < 2) return failed("Не выбран iPhone");
    if (command == "apps") outcome = device::Apps(args[1]);
    else if (command == "info") outcome = device::Info(args[1]);
    else if (args.size() != 3) return failed("Не выбран IPA");
    else outcome = device::Install(args[1], args[2]);
  } else {
    return failed("Неизвестная команда");
  }
  if (!outcome) return failed(outcome.error().message.empty() ? "Неизвестная ошибка" : outcome.error().message);
  return *outcome;
}

int deviceMain(const std::vector<std::string>& args) {
  const device::Result result = deviceCommand(args);
  const std::string line = device::writeResult(result);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return result.Error.empty() ? 0 : 1;
}

}  // namespace app
