// TEMPORARY until the device core lands its runner.
#include "app/device_runner.h"

#include <chrono>

#include "app/run_device.h"
#include "core/process.h"
#include "device/result.h"

namespace app {

ProcessDeviceRunner::ProcessDeviceRunner(std::string executable, std::string daemonAddress)
    : executable_(std::move(executable)), daemonAddress_(std::move(daemonAddress)) {}

core::Expected<device::Payload> ProcessDeviceRunner::run(const core::Token& token, const DeviceRequest& request) const {
  using namespace std::chrono_literals;
  static const char* names[] = {"devices", "apps", "info", "install"};
  const core::Token limited = token.derive(request.command == DeviceCommand::Install ? 1800s : 35s);
  core::ProcessRequest process;
  process.program = executable_;
  process.arguments = {"--device-json", names[static_cast<int>(request.command)]};
  if (!request.phone.empty()) process.arguments.push_back(request.phone);
  if (!request.ipa.empty()) process.arguments.push_back(request.ipa);
  if (!daemonAddress_.empty()) process.environment.emplace_back("USBMUXD_SOCKET_ADDRESS", daemonAddress_);
  process.outputLimit = kDeviceOutputLimit + 1;
  const core::ProcessOutcome outcome = core::runProcess(process, limited);
  if (outcome.cancelled || limited.cancelled()) return core::fail("Операция остановлена или iPhone не ответил вовремя.");
  auto record = device::readResult(outcome.output);
  if (outcome.output.size() > kDeviceOutputLimit || !record) return core::fail("Модуль iPhone не передал корректный ответ.");
  if (!record->Error.empty()) return core::fail(record->Error);
  if (!outcome.failure.empty()) return core::fail(outcome.failure);
  return device::Payload{record->Phones, record->Apps, record->Details};
}

}  // namespace app
