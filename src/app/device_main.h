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
