// Removing an application, with its data, from the phone through the installation service.
#pragma once

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "device/link/link.h"
#include "device/result.h"

namespace device {

// The installation-service stream's deadline, from the moment it opens: the phone may take a
// while to delete a large application's data, and the runner waits 300 seconds in all.
inline constexpr std::chrono::seconds kUninstallWait{280};

// "uninstall": removes the application with bundle identifier `bundle` from the phone `id`.
// A bundle identifier that is not valid is refused before the phone is contacted.
core::Expected<Payload> Uninstall(const Daemon& daemon, std::string_view id, std::string_view bundle);

}  // namespace device
