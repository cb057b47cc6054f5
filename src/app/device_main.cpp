#include "app/device_main.h"

#include <string>

#include "app/device_request.h"
#include "device/device.h"
#include "platform/platform.h"

namespace app {

core::Expected<device::Payload> deviceCommand(const std::vector<std::string>& words, const std::string& address) {
  const auto request = requestFrom(words);
  if (!request) return core::fail(request.error());
  device::Daemon daemon{address};
  if (request->command != DeviceCommand::Install) daemon.end = std::chrono::steady_clock::now() + kCommandLimit;
  switch (request->command) {
    case DeviceCommand::Devices: return device::Scan(daemon);
    case DeviceCommand::Apps: return device::Apps(daemon, request->phone);
    case DeviceCommand::Info: return device::Info(daemon, request->phone);
    case DeviceCommand::Install: return device::Install(daemon, request->phone, request->ipa);
  }
  return core::fail(core::Error::sentence("Неизвестная команда"));
}

int deviceMain(const std::vector<std::string>& words) {
  device::Result result = device::fold(deviceCommand(words, platform::daemonAddress()));
  device::fit(result, kDeviceOutputLimit);
  std::string record;
  device::writeResult(result, [&record](std::string_view piece) { record.append(piece); });
  platform::writeStandardOutput(record);
  return result.Error.empty() ? 0 : 1;
}

}  // namespace app
