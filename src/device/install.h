// Installing an IPA: stage it in the phone's "/PublicStaging" over AFC, ask the installation
// service to install it and wait for its verdict; the staged copy is removed on every way out.
#pragma once

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "device/device.h"
#include "device/result.h"

namespace device {

inline constexpr std::string_view kFileService = "com.apple.afc";
inline constexpr std::string_view kStagingFolder = "/PublicStaging";
inline constexpr int kInstallMessages = 5000;  // most installation-service messages read

struct InstallLimits {
  std::chrono::steady_clock::duration transfer = std::chrono::seconds(1200);      // from the upload's start
  std::chrono::steady_clock::duration installation = std::chrono::seconds(900);  // from the service's start
};

// Install (device.h) with its time bounds given; tests shorten them.
core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path,
                                const InstallLimits& limits);

}  // namespace device
