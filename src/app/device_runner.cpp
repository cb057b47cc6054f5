/*
 * Runs a device command as a child process of the program at executable_ and turns the record it
 * prints into the caller's result. The request travels as arguments after the device-mode
 * argument, with the channel variable always set. When a progress sink is given, the child's
 * standard error is parsed into events and paced before they reach the sink. The caller's token is
 * narrowed to the command's time limit. Checks then follow in order: stopping, oversized or
 * unreadable output, the record's own error, and finally a process failure.
 */
#include "app/device_runner.h"

#include <optional>
#include <utility>

#include "core/process.h"

namespace app {

ProcessDeviceRunner::ProcessDeviceRunner(std::string executable, std::string daemonAddress)
    : executable_(std::move(executable)), daemonAddress_(std::move(daemonAddress)) {}

core::Expected<device::Payload> ProcessDeviceRunner::run(const core::Token& token, const DeviceRequest& request) const {
  return run(token, request, {});
}

core::Expected<device::Payload> ProcessDeviceRunner::run(const core::Token& token, const DeviceRequest& request,
                                                         const core::ProgressSink& progress) const {
  // The derived token also ends after the command's limit. For example, Apps is stopped after 35 s
  // even if the caller never cancels.
  const core::Token limited = token.derive(timeLimit(request.command));

  core::ProcessRequest process;
  process.program = executable_;
  process.arguments = commandWords(request);
  process.arguments.insert(process.arguments.begin(), kDeviceModeArgument);
  process.environment = {{kChannelVariable, "1"}};
  if (!daemonAddress_.empty()) process.environment.emplace_back("USBMUXD_SOCKET_ADDRESS", daemonAddress_);
  // One byte over the limit is enough to know the output is refused.
  process.outputLimit = kDeviceOutputLimit + 1;
  process.stopGrace = stopGrace(request.command);
  process.stopInput = kStopLine;

  // Events reach the caller at most ten times a second, however fast the child writes them.
  std::optional<core::ProgressPace> pace;
  std::optional<core::ProgressReader> reader;
  if (progress) {
    pace.emplace(progress, std::chrono::milliseconds(100));
    // Both callbacks capture the optionals by reference. They live until this function returns,
    // which is after runProcess, the only code here that calls the callbacks.
    reader.emplace([&pace](const core::Progress& event) { pace->take(event); });
    process.watchError = [&](std::string_view bytes) {
      reader->take(bytes);
      pace->tick();
    };
  }

  // An event still waiting when the child ends is dropped: the outcome follows at once.
  const core::ProcessOutcome outcome = core::runProcess(process, limited);
  // A stopped or timed-out run gives the stop message even when the child printed a complete
  // record.
  if (outcome.cancelled || limited.cancelled())
    return core::fail(core::Error::sentence(kStoppedCommand));

  const auto invalid = core::Error::sentence("Модуль iPhone не передал корректный ответ.");
  if (outcome.output.size() > kDeviceOutputLimit) return core::fail(invalid);
  auto record = device::readResult(outcome.output);
  if (!record) return core::fail(invalid);
  // An error in the record takes precedence over a process failure; a record marked Unpaired
  // becomes a NotPaired error, so callers can tell the two apart.
  if (!record->Error.empty())
    return core::fail(core::Error{std::move(record->Error),
                                  record->Unpaired ? core::ErrorKind::NotPaired : core::ErrorKind::Sentence});
  // A process failure counts only when the child printed a valid record without an error.
  if (!outcome.failure.empty()) return core::fail(outcome.failure);
  return device::Payload{std::move(record->Phones), std::move(record->Apps), std::move(record->Details)};
}

}  // namespace app
