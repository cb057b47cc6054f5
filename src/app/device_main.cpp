#include "app/device_main.h"

#include <cstdio>

#include "app/device_request.h"
#include "device/device.h"
#include "device/pair.h"
#include "platform/platform.h"

namespace app {

core::Expected<device::Payload> deviceCommand(const std::vector<std::string>& words, const std::string& address) {
  const auto request = requestFrom(words);
  if (!request) return core::fail(request.error());
  device::Daemon daemon{address};
  if (request->command != DeviceCommand::Install)
    daemon.end = std::chrono::steady_clock::now() + (request->command == DeviceCommand::Pair ? kPairCommandLimit : kCommandLimit);
  switch (request->command) {
    case DeviceCommand::Devices: return device::Scan(daemon);
    case DeviceCommand::Apps: return device::Apps(daemon, request->phone);
    case DeviceCommand::Info: return device::Info(daemon, request->phone);
    case DeviceCommand::Install: return device::Install(daemon, request->phone, request->ipa);
    case DeviceCommand::Pair: return device::Pair(daemon, request->phone, {});
    case DeviceCommand::Unpair: return device::Unpair(daemon, request->phone);
  }
  return core::fail(core::Error::sentence("Неизвестная команда"));
}

int deviceMain(const std::vector<std::string>& words) {
  device::Result result = device::fold(deviceCommand(words, platform::daemonAddress()));
  device::fit(result, kDeviceOutputLimit);
  device::writeResult(result, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
  std::fflush(stdout);
  return result.Error.empty() ? 0 : 1;
}

}  // namespace app
