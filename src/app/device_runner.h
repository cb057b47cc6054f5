// The parent's side of a device command: the runner that starts the device command process,
// waits within the command's time limit and decodes the one record it prints.
#pragma once

#include <string>

#include "app/device_request.h"
#include "core/cancel.h"
#include "core/error.h"
#include "device/result.h"

namespace app {

// Runs one device command; the window gets one at construction. Thread-safe (const).
class DeviceRunner {
 public:
  virtual ~DeviceRunner() = default;
  virtual core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request) const = 0;
};

// The real one: starts `executable` (this program by default) with "--device-json", within the
// command's time limit, killed when `token` ends; decodes the record with the messages of the
// device command process. A non-empty `daemonAddress` is handed to the child as
// USBMUXD_SOCKET_ADDRESS; empty means the child uses its environment or the platform default.
class ProcessDeviceRunner final : public DeviceRunner {
 public:
  explicit ProcessDeviceRunner(std::string executable, std::string daemonAddress = {});
  core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request) const override;

 private:
  std::string executable_;
  std::string daemonAddress_;
};

}  // namespace app
