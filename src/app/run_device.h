// The parent's side of a device command: starts this program with "--device-json", waits
// within the command's time limit and decodes the one record the child prints.
#pragma once

#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/error.h"
#include "device/result.h"

namespace app {

inline constexpr std::size_t kDeviceOutputLimit = 8388608;

// `first` and `second` go on the command line only when not empty.
core::Expected<device::Result> runDevice(const core::Token& token, std::string_view command,
                                         std::string_view first = {}, std::string_view second = {});

// The same with the executable given, so tests can put a stand-in child in its place.
core::Expected<device::Result> runDeviceWith(const std::string& executable, const core::Token& token,
                                             std::string_view command, std::string_view first = {},
                                             std::string_view second = {});

}  // namespace app
