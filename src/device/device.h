// The device operations behind the device commands. Each runs inside the device command
// process and reaches the phone only through the usbmux daemon.
#pragma once

#include <string_view>

#include "core/error.h"
#include "device/link/link.h"
#include "device/result.h"

namespace device {

core::Expected<Payload> Scan(const Daemon& daemon);                                               // "devices"
core::Expected<Payload> Apps(const Daemon& daemon, std::string_view id);                          // "apps"
core::Expected<Payload> Info(const Daemon& daemon, std::string_view id);                          // "info"
core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path);  // "install"

}  // namespace device
