// Opening a started service for an operation, and reading the store metadata of its answers.
// Messages on the stream are sent and read with send and read of the link (frame.h).
#pragma once

#include <optional>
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

// The store identifiers ("itemId", "softwareVersionExternalIdentifier") of store metadata given
// as a dictionary, or as bytes holding a property list; nothing for any other value. Bytes that
// do not decode to a dictionary give an empty one. The rest of the metadata is never built.
std::optional<plist::Dict> metadata(const plist::Value* value);

// How a request of the installation service that ends in "Complete" (install, uninstall) fails,
// in the operation's own words.
struct CompletionTexts {
  std::string_view lost;        // the request could not be sent, or a message could not be read
  std::string_view refused;     // before the service's error text
  std::string_view refusedEnd;  // after it
  std::string_view unfinished;  // the most messages were read without "Complete"
};

// Sends `request`, then reads the service's messages, at most `most` of them, until one carries
// an "Error" text (a failure, even beside a "Complete") or has "Status" = "Complete".
core::Status requestCompletion(Stream& stream, const plist::Dict& request, int most, const CompletionTexts& texts);

}  // namespace device
