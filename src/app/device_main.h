// The device command process: runs the command named after "--device-json" and prints its
// one record.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/device_request.h"
#include "device/device.h"
#include "device/link/link.h"
#include "device/result.h"

namespace app {

// How long a command other than "install" (which keeps its own deadlines) may talk to the
// daemon and the phone: its record must be printed before the runner's limit ends, whatever the
// phone does. The rest is margin for starting, decoding the last answer and printing: 30 s of
// the runner's 35, 290 of 300 for "uninstall", and 140 of 150 for "pair", which waits up to two
// minutes for the person at the phone.
inline constexpr std::chrono::seconds commandLimit(DeviceCommand command) {
  switch (command) {
    case DeviceCommand::Uninstall: return std::chrono::seconds(290);
    case DeviceCommand::Pair: return std::chrono::seconds(140);
    default: return std::chrono::seconds(30);
  }
}

// Runs one device command from the words after "--device-json" against the daemon at
// `address` and returns the outcome; argument errors are outcomes too. A command that can
// report progress or stop early uses `channel`.
core::Expected<device::Payload> deviceCommand(const std::vector<std::string>& words, const std::string& address,
                                              const device::Channel& channel = {});

// Writes progress lines on standard error: a changed step, total or text and a finished step
// at once, anything else at most 20 times a second.
core::ProgressSink standardErrorProgress();

// Reads the daemon's address once, runs the command, prints its record on standard output and
// returns the exit status: 1 exactly when the record carries an error. When the parent opened
// the channel (kChannelVariable), progress goes to standard error and a "stop" line on
// standard input stops the command.
int deviceMain(const std::vector<std::string>& words);

}  // namespace app
