#include "device/service.h"

#include "device/link/fields.h"
#include "device/result.h"

namespace device {

core::Expected<DeviceStream> service(const Daemon& daemon, const AttachedDevice& device, std::string_view name) {
  auto stream = openService(daemon, device, name);
  if (!stream)
    return core::fail(core::Error::sentence(
        "Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите."));
  stream->setDeadline(Stream::Clock::now() + kServiceLimit);
  return std::move(*stream);
}

std::optional<plist::Dict> metadata(const plist::Value* value) {
  static const plist::Selection storeIDs{{{"itemId"}, {"softwareVersionExternalIdentifier"}}};
  if (!value) return std::nullopt;
  if (const auto* dict = value->get<plist::Dict>()) return std::move(*plist::pruned(*dict, storeIDs).get<plist::Dict>());
  if (const auto* data = value->get<plist::Data>()) return decodeDict(*data, storeIDs).value_or(plist::Dict{});
  return std::nullopt;
}

core::Status requestCompletion(Stream& stream, const plist::Dict& request, int most, const CompletionTexts& texts) {
  const auto failed = [](std::string text) { return core::fail(core::Error::sentence(std::move(text))); };
  // Not the socket's own words: the user learns what was interrupted.
  if (!send(stream, request)) return failed(std::string(texts.lost));
  for (int i = 0; i < most; ++i) {
    const auto message = read(stream);
    if (!message) return failed(std::string(texts.lost));
    if (const std::string error = phoneText(plist::find(*message, "Error")); !error.empty())
      return failed(std::string(texts.refused) + error + std::string(texts.refusedEnd));
    const plist::Value* status = plist::find(*message, "Status");
    if (status && status->get<std::string>() && *status->get<std::string>() == "Complete") return {};
  }
  return failed(std::string(texts.unfinished));
}

}  // namespace device
