// Opening a started service for an operation, and reading the store metadata of its answers.
// Messages on the stream are sent and read with send and read of the link (frame.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "device/link/frame.h"
#include "device/link/link.h"
#include "plist/value.h"

namespace device {

inline constexpr std::string_view kInstallationService = "com.apple.mobile.installation_proxy";
inline constexpr std::chrono::seconds kServiceLimit{90};

// Opens the service and gives it 90 seconds from now. Any failure becomes the one sentence
// about unlocking and trust. The caller owns (and closes) the stream.
core::Expected<DeviceStream> service(const Daemon& daemon, const AttachedDevice& device, std::string_view name);

// The sentence a command gives when its session or service does not open; it keeps the kind
// NotPaired of a phone this computer never paired, so the window can offer pairing.
core::Error sessionFailure(const core::Error& cause, std::string sentence);

// The store identifiers ("itemId", "softwareVersionExternalIdentifier") of store metadata given
// as a dictionary, or as bytes holding a property list; nothing for any other value. Bytes that
// do not decode to a dictionary give an empty one. The rest of the metadata is never built.
std::optional<plist::Dict> metadata(const plist::Value* value);

}  // namespace device
