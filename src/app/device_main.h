#pragma once

#include <string>
#include <vector>

#include "device/result.h"

namespace app {

// Runs one device command from the arguments after "--device-json" and returns the record
// to print; the exit status is 1 exactly when the record carries an error.
device::Result deviceCommand(const std::vector<std::string>& args);

// Prints the record of deviceCommand on standard output and returns the exit status.
int deviceMain(const std::vector<std::string>& args);

}  // namespace app
