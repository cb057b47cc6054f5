/*
 * Translates device commands to and from the command-line words that the window passes to the
 * device process, and gives each command's time limit and stop grace. One word table serves both
 * directions. Words built by commandWords from a factory-made request whose phone and IPA are not
 * empty read back through requestFrom as the same request. requestFrom also checks that each
 * command has the number of words it needs.
 */
#include "app/device_request.h"

#include <string_view>
#include <utility>

namespace app {
namespace {

struct CommandWord {
  DeviceCommand command;
  std::string_view word;
};

// Each of the seven commands appears once, so at most one entry can match a word and wordOf finds
// every enumerator.
constexpr CommandWord kWords[] = {
    {DeviceCommand::Devices, "devices"},
    {DeviceCommand::Apps, "apps"},
    {DeviceCommand::Info, "info"},
    {DeviceCommand::Install, "install"},
    {DeviceCommand::Uninstall, "uninstall"},
    {DeviceCommand::Pair, "pair"},
    {DeviceCommand::Unpair, "unpair"},
};

// Gives an empty view for a value the table lacks; commandWords would then start with an empty
// word.
std::string_view wordOf(DeviceCommand command) {
  for (const auto& [known, word] : kWords)
    if (known == command) return word;
  return {};
}

core::Error sentence(const char* text) { return core::Error::sentence(text); }

}  // namespace

// The default request is Devices with phone, IPA and bundle all empty.
DeviceRequest DeviceRequest::devices() { return DeviceRequest{}; }
DeviceRequest DeviceRequest::apps(std::string phone) { return DeviceRequest{DeviceCommand::Apps, std::move(phone), {}}; }
DeviceRequest DeviceRequest::info(std::string phone) { return DeviceRequest{DeviceCommand::Info, std::move(phone), {}}; }
DeviceRequest DeviceRequest::install(std::string phone, std::string ipa) {
  return DeviceRequest{DeviceCommand::Install, std::move(phone), std::move(ipa)};
}
DeviceRequest DeviceRequest::uninstall(std::string phone, std::string bundle) {
  // The bundle is the fourth field; the IPA stays empty for Uninstall.
  return DeviceRequest{DeviceCommand::Uninstall, std::move(phone), {}, std::move(bundle)};
}

DeviceRequest DeviceRequest::pair(std::string phone) { return DeviceRequest{DeviceCommand::Pair, std::move(phone), {}}; }
DeviceRequest DeviceRequest::unpair(std::string phone) { return DeviceRequest{DeviceCommand::Unpair, std::move(phone), {}}; }

std::chrono::seconds timeLimit(DeviceCommand command) {
  switch (command) {
    case DeviceCommand::Install: return std::chrono::seconds(1800);
    case DeviceCommand::Uninstall: return std::chrono::seconds(300);
    case DeviceCommand::Pair: return std::chrono::seconds(150);
    default: return std::chrono::seconds(35);
  }
}

std::chrono::milliseconds stopGrace(DeviceCommand command) {
  return command == DeviceCommand::Install ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(0);
}

std::vector<std::string> commandWords(const DeviceRequest& request) {
  // Empty fields are skipped. For example, uninstall("X", "") gives just "uninstall X", which
  // requestFrom reads back with an empty bundle.
  std::vector<std::string> words{std::string(wordOf(request.command))};
  if (!request.phone.empty()) words.push_back(request.phone);
  if (!request.ipa.empty()) words.push_back(request.ipa);
  if (!request.bundle.empty()) words.push_back(request.bundle);
  return words;
}

core::Expected<DeviceRequest> requestFrom(const std::vector<std::string>& words) {
  if (words.empty()) return core::fail(sentence("Не указана команда"));
  const CommandWord* known = nullptr;
  // The loop does not stop at a match; since the words are distinct, at most one entry matches
  // anyway.
  for (const CommandWord& entry : kWords)
    if (words[0] == entry.word) known = &entry;  // exact and case-sensitive
  if (!known) return core::fail(sentence("Неизвестная команда"));
  // "devices" ignores whatever follows it; "apps", "info", "pair" and "unpair" whatever follows
  // the phone.
  if (known->command == DeviceCommand::Devices) return DeviceRequest::devices();
  // Every command except Devices needs a phone as its second word.
  if (words.size() < 2) return core::fail(sentence("Не выбран iPhone"));
  switch (known->command) {
    case DeviceCommand::Apps: return DeviceRequest::apps(words[1]);
    case DeviceCommand::Info: return DeviceRequest::info(words[1]);
    case DeviceCommand::Pair: return DeviceRequest::pair(words[1]);
    case DeviceCommand::Unpair: return DeviceRequest::unpair(words[1]);
    default: break;
  }
  // A missing bundle identifier is the operation's own check, made before any contact.
  if (known->command == DeviceCommand::Uninstall)
    return DeviceRequest::uninstall(words[1], words.size() == 3 ? words[2] : std::string());
  // Only Install reaches this point; it needs exactly a phone and an IPA. For example, "install X"
  // and "install X a b" both fail here.
  if (words.size() != 3) return core::fail(sentence("Не выбран IPA"));
  return DeviceRequest::install(words[1], words[2]);
}

}  // namespace app
