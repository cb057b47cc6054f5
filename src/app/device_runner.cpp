#include "app/device_runner.h"

#include <string_view>

#include "core/process.h"

namespace app {
namespace {

struct CommandWord {
  DeviceCommand command;
  std::string_view word;
};

constexpr CommandWord kWords[] = {
    {DeviceCommand::Devices, "devices"},
    {DeviceCommand::Apps, "apps"},
    {DeviceCommand::Info, "info"},
    {DeviceCommand::Install, "install"},
};

std::string_view wordOf(DeviceCommand command) {
  for (const auto& [known, word] : kWords)
    if (known == command) return word;
  return {};
}

core::Error sentence(const char* text) { return core::Error::sentence(text); }

}  // namespace

DeviceRequest DeviceRequest::devices() { return DeviceRequest{}; }
DeviceRequest DeviceRequest::apps(std::string phone) { return DeviceRequest{DeviceCommand::Apps, std::move(phone), {}}; }
DeviceRequest DeviceRequest::info(std::string phone) { return DeviceRequest{DeviceCommand::Info, std::move(phone), {}}; }
DeviceRequest DeviceRequest::install(std::string phone, std::string ipa) {
  return DeviceRequest{DeviceCommand::Install, std::move(phone), std::move(ipa)};
}

std::chrono::seconds timeLimit(DeviceCommand command) {
  return command == DeviceCommand::Install ? std::chrono::seconds(1800) : std::chrono::seconds(35);
}

std::vector<std::string> commandWords(const DeviceRequest& request) {
  std::vector<std::string> words{std::string(wordOf(request.command))};
  if (!request.phone.empty()) words.push_back(request.phone);
  if (!request.ipa.empty()) words.push_back(request.ipa);
  return words;
}

core::Expected<DeviceRequest> requestFrom(const std::vector<std::string>& words) {
  if (words.empty()) return core::fail(sentence("Не указана команда"));
  const CommandWord* known = nullptr;
  for (const CommandWord& entry : kWords)
    if (words[0] == entry.word) known = &entry;  // exact and case-sensitive
  if (!known) return core::fail(sentence("Неизвестная команда"));
  // "devices" ignores whatever follows it; "apps" and "info" whatever follows the phone.
  if (known->command == DeviceCommand::Devices) return DeviceRequest::devices();
  if (words.size() < 2) return core::fail(sentence("Не выбран iPhone"));
  switch (known->command) {
    case DeviceCommand::Apps: return DeviceRequest::apps(words[1]);
    case DeviceCommand::Info: return DeviceRequest::info(words[1]);
    default: break;
  }
  if (words.size() != 3) return core::fail(sentence("Не выбран IPA"));
  return DeviceRequest::install(words[1], words[2]);
}

ProcessDeviceRunner::ProcessDeviceRunner(std::string executable, std::string daemonAddress)
    : executable_(std::move(executable)), daemonAddress_(std::move(daemonAddress)) {}

core::Expected<device::Payload> ProcessDeviceRunner::run(const core::Token& token, const DeviceRequest& request) const {
  const core::Token limited = token.derive(timeLimit(request.command));

  core::ProcessRequest process;
  process.program = executable_;
  process.arguments = commandWords(request);
  process.arguments.insert(process.arguments.begin(), kDeviceModeArgument);
  if (!daemonAddress_.empty()) process.environment = {{"USBMUXD_SOCKET_ADDRESS", daemonAddress_}};
  // One byte over the limit is enough to know the output is refused.
  process.outputLimit = kDeviceOutputLimit + 1;

  const core::ProcessOutcome outcome = core::runProcess(process, limited);
  if (outcome.cancelled || limited.cancelled())
    return core::fail(sentence("Операция остановлена или iPhone не ответил вовремя."));

  const auto invalid = sentence("Модуль iPhone не передал корректный ответ.");
  if (outcome.output.size() > kDeviceOutputLimit) return core::fail(invalid);
  auto record = device::readResult(outcome.output);
  if (!record) return core::fail(invalid);
  if (!record->Error.empty()) return core::fail(core::Error::sentence(std::move(record->Error)));
  if (!outcome.failure.empty()) return core::fail(outcome.failure);
  return device::Payload{std::move(record->Phones), std::move(record->Apps), std::move(record->Details)};
}

}  // namespace app
