// Finding phones: the scan behind "devices" and the lookup every other command starts with.
#pragma once

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "device/result.h"
#include "device/usbmux.h"

namespace device {

inline constexpr std::chrono::seconds kScanQueryLimit{5};

// The USB entry of the phone whose serial number is exactly `id`.
core::Expected<AttachedDevice> lookup(std::string_view id);

// Scan with the time for each phone's two queries given (tests shorten it).
core::Expected<Result> Scan(std::chrono::steady_clock::duration queryLimit);

}  // namespace device
