#include "app/device_request.h"

#include <string_view>
#include <utility>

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

std::chrono::milliseconds stopGrace(DeviceCommand command) {
  return command == DeviceCommand::Install ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(0);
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

}  // namespace app
