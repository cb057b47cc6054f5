/*
 * Runs a device command in a child copy of this program and turns the one record it prints into a
 * result or an error. runDevice finds the executable, and runDeviceWith does the work under a
 * limit derived from the caller's token.
 */
#include "app/run_device.h"

#include <chrono>

#include "core/process.h"
#include "platform/platform.h"

namespace app {

core::Expected<device::Result> runDevice(const core::Token& token, std::string_view command,
                                         std::string_view first, std::string_view second) {
  const auto executable = platform::executablePath();
  if (!executable) return core::fail("Не удалось определить путь к программе.");
  return runDeviceWith(*executable, token, command, first, second);
}

core::Expected<device::Result> runDeviceWith(const std::string& executable, const core::Token& token,
                                             std::string_view command, std::string_view first,
                                             std::string_view second) {
  using namespace std::chrono_literals;
  // Install gets 30 minutes and every other command 35 seconds. derive keeps an earlier caller
  // deadline, so with 10 seconds left the child gets 10.
  const core::Token limited = token.derive(command == "install" ? 1800s : 35s);

  core::ProcessRequest request;
  request.program = executable;
  request.arguments = {"--device-json", std::string(command)};
  if (!first.empty()) request.arguments.emplace_back(first);
  if (!second.empty()) request.arguments.emplace_back(second);
  // One byte over the limit is enough to know the output is refused.
  request.outputLimit = kDeviceOutputLimit + 1;

  const core::ProcessOutcome outcome = core::runProcess(request, limited);
  // Checked before the output, so a stopped child reports the stop, not a malformed record.
  if (outcome.cancelled || limited.cancelled())
    return core::fail("Операция остановлена или iPhone не ответил вовремя.");

  const std::string invalid = "Модуль iPhone не передал корректный ответ.";
  if (outcome.output.size() > kDeviceOutputLimit) return core::fail(invalid);
  auto record = device::readResult(outcome.output);
  if (!record) return core::fail(invalid);
  // The record's own error wins over the process failure text.
  if (!record->Error.empty()) return core::fail(record->Error);
  if (!outcome.failure.empty()) return core::fail(outcome.failure);
  return std::move(*record);
}

}  // namespace app
