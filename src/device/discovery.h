// Finding phones: the scan behind "devices" and the lookup every other command starts with.
#pragma once

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "device/link/link.h"
#include "device/result.h"

namespace device {

inline constexpr std::chrono::seconds kScanQueryLimit{5};

// The USB entry of the phone whose serial number is exactly `id`.
core::Expected<AttachedDevice> lookup(const Daemon& daemon, std::string_view id);

// Scan with the time for each phone's two queries given (tests shorten it).
core::Expected<Payload> Scan(const Daemon& daemon, std::chrono::steady_clock::duration queryLimit);

}  // namespace device
