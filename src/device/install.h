// Installing an IPA: stage it in the phone's "/PublicStaging" over AFC, ask the installation
// service to install it and wait for its verdict; the staged copy is removed on every way out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/error.h"
#include "device/device.h"
#include "device/link/stream.h"
#include "device/result.h"

namespace device {

inline constexpr std::string_view kFileService = "com.apple.afc";
inline constexpr std::string_view kStagingFolder = "/PublicStaging";
inline constexpr int kInstallMessages = 5000;  // most installation-service messages read

struct InstallLimits {
  std::chrono::steady_clock::duration transfer = std::chrono::seconds(1200);      // from the upload's start
  std::chrono::steady_clock::duration installation = std::chrono::seconds(900);  // from the service's start
  // Removing the staged copy after a failure or a stop, a fresh connection included: the
  // command must end well within the grace its parent gives a stopped command.
  std::chrono::steady_clock::duration tidy = std::chrono::seconds(3);
};

// Install (device.h) with its time bounds given; tests shorten them.
core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path,
                                const InstallLimits& limits, const Channel& channel = {});

// One message of the installation service that neither ends nor fails the wait.
struct ServiceStatus {
  std::string status;                   // its "Status" text, empty when it has none
  std::optional<std::uint64_t> percent;  // its "PercentComplete", when a whole number 0 to 100
};

// How the wait for the installation service's verdict ended.
struct Verdict {
  enum Kind { Complete, Rejected, Lost, Unfinished, Stopped } kind = Lost;
  std::string error;  // Rejected: the text of the message's "Error"
};

// Reads the installation service's messages after a request, at most kInstallMessages: a
// message with a non-empty "Error" rejects (before any "Status" of the same message is looked
// at), "Status" "Complete" completes, a read failure is Lost; every other message goes to
// `status`. `stop` is looked at between messages.
Verdict awaitVerdict(Stream& proxy, const std::function<void(const ServiceStatus&)>& status = {},
                     const core::Token& stop = core::Token());

}  // namespace device
