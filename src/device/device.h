// The device operations behind the device commands. Each runs inside the device command
// process and reaches the phone only through the usbmux daemon.
#pragma once

#include <string_view>

#include "core/error.h"
#include "device/result.h"

namespace device {

core::Expected<Result> Scan();                                         // "devices"
core::Expected<Result> Apps(std::string_view id);                      // "apps"
core::Expected<Result> Info(std::string_view id);                      // "info"
core::Expected<Result> Install(std::string_view id, std::string_view path);  // "install"

}  // namespace device
