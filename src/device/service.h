// The four small functions every service conversation goes through: open a started service
// with its deadline, and send or read one property-list message on it.
#pragma once

#include <optional>
#include <string_view>

#include "core/error.h"
#include "device/link.h"
#include "plist/value.h"

namespace device {

inline constexpr std::string_view kInstallationService = "com.apple.mobile.installation_proxy";
inline constexpr std::chrono::seconds kServiceLimit{90};

// Opens the service and gives it 90 seconds from now. Any failure becomes the one sentence
// about unlocking and trust. The caller owns (and closes) the stream.
core::Expected<DeviceStream> service(const AttachedDevice& device, std::string_view name);

// One answer, decoded from any property-list form; a frame failure or a top level that is not
// a dictionary is an error for the caller to word.
core::Expected<plist::Dict> read(Stream& stream);

// One message as an XML plist frame; a write failure comes back unchanged.
core::Status send(Stream& stream, const plist::Dict& message);

// Store metadata given as a dictionary, or as bytes holding a property list; nothing for any
// other value. Bytes that do not decode to a dictionary give an empty one.
std::optional<plist::Dict> metadata(const plist::Value* value);

}  // namespace device
