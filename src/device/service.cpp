#include "device/service.h"

#include "device/fields.h"
#include "plist/plist.h"

namespace device {

core::Expected<DeviceStream> service(const AttachedDevice& device, std::string_view name) {
  auto stream = openService(device, name);
  if (!stream)
    return core::fail(core::Error::sentence(
        "Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите."));
  stream->setDeadline(Stream::Clock::now() + kServiceLimit);
  return std::move(*stream);
}

core::Expected<plist::Dict> read(Stream& stream) {
  const auto body = readFrame(stream);
  if (!body) return core::fail(body.error());
  auto answer = decodeDict(*body);
  if (!answer) return core::fail("the answer is no property-list dictionary");
  return std::move(*answer);
}

core::Status send(Stream& stream, const plist::Dict& message) { return writeFrame(stream, message); }

std::optional<plist::Dict> metadata(const plist::Value* value) {
  if (!value) return std::nullopt;
  if (const auto* dict = value->get<plist::Dict>()) return *dict;
  if (const auto* data = value->get<plist::Data>()) return decodeDict(*data).value_or(plist::Dict{});
  return std::nullopt;
}

}  // namespace device
