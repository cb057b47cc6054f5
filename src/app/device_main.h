// The device command process: runs the command named after "--device-json" and prints its
// one record.
#pragma once

#include <string>
#include <vector>

#include "device/link/link.h"
#include "device/result.h"

namespace app {

// Runs one device command from the words after "--device-json" against `daemon` and returns
// the outcome; argument errors are outcomes too.
core::Expected<device::Payload> deviceCommand(const std::vector<std::string>& words, const device::Daemon& daemon);

// Reads the daemon's address once, runs the command, prints its record on standard output and
// returns the exit status: 1 exactly when the record carries an error.
int deviceMain(const std::vector<std::string>& words);

}  // namespace app
