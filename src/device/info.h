// The device facts behind "info": eleven lockdown values under one deadline, then a fixed line.
#pragma once

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "device/link/link.h"
#include "device/result.h"

namespace device {

inline constexpr std::chrono::seconds kInfoLimit{30};

// Info with the session's deadline given (tests shorten it).
core::Expected<Payload> Info(const Daemon& daemon, std::string_view id, std::chrono::steady_clock::duration limit);

}  // namespace device
