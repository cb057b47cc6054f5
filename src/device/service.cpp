/*
 * Opens a service stream for one operation with a fixed deadline, turns open failures into one
 * user-facing sentence, and reduces store metadata to its two store identifiers.
 */
#include "device/service.h"

#include "device/link/fields.h"

namespace device {

core::Expected<DeviceStream> service(const Daemon& daemon, const AttachedDevice& device, std::string_view name) {
  auto stream = openService(daemon, device, name);
  if (!stream)
    return core::fail(sessionFailure(
        stream.error(), "Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите."));
  // The deadline starts when the stream has opened, not when the open began.
  stream->setDeadline(Stream::Clock::now() + kServiceLimit);
  return std::move(*stream);
}

// The cause's message is dropped, and every kind except NotPaired becomes Sentence.
core::Error sessionFailure(const core::Error& cause, std::string sentence) {
  return core::Error{std::move(sentence),
                     cause.kind == core::ErrorKind::NotPaired ? core::ErrorKind::NotPaired : core::ErrorKind::Sentence};
}

std::optional<plist::Dict> metadata(const plist::Value* value) {
  static const plist::Selection storeIDs{{{"itemId"}, {"softwareVersionExternalIdentifier"}}};
  if (!value) return std::nullopt;
  if (const auto* dict = value->get<plist::Dict>()) return std::move(*plist::pruned(*dict, storeIDs).get<plist::Dict>());
  // Bytes that do not decode still give a dictionary, which is empty, not nothing.
  if (const auto* data = value->get<plist::Data>()) return decodeDict(*data, storeIDs).value_or(plist::Dict{});
  return std::nullopt;
}

}  // namespace device
