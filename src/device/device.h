// The device operations behind the device commands. Each runs inside the device command
// process and reaches the phone only through the usbmux daemon.
#pragma once

#include <string_view>

#include "core/cancel.h"
#include "core/error.h"
#include "core/progress.h"
#include "device/link/link.h"
#include "device/result.h"

namespace device {

// A stopped operation, in the device command process and in the runner that stopped it or ran
// out of time waiting: the person cannot tell the two apart, and need not.
inline constexpr const char* kStoppedText = "Операция остановлена или iPhone не ответил вовремя.";

// What a long operation hears from its caller and tells it beyond its result: a token that a
// stop request cancels, and where its progress goes (nowhere when empty).
struct Channel {
  core::Token stop;
  core::ProgressSink progress;
  void report(const core::Progress& event) const {
    if (progress) progress(event);
  }
};

core::Expected<Payload> Scan(const Daemon& daemon);                                               // "devices"
core::Expected<Payload> Apps(const Daemon& daemon, std::string_view id);                          // "apps"
core::Expected<Payload> Info(const Daemon& daemon, std::string_view id);                          // "info"
// "install": stops between two steps once `channel.stop` ends, reports the bytes copied
// ("copy") and the phone's own percentage ("install").
core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path,
                                const Channel& channel = {});

}  // namespace device
