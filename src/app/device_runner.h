// The parent's side of a device command: the runner that starts the device command process,
// waits within the command's time limit and decodes the one record it prints.
#pragma once

#include <string>

#include "app/device_request.h"
#include "core/cancel.h"
#include "core/error.h"
#include "core/progress.h"
#include "device/device.h"
#include "device/result.h"

namespace app {

// The runner's words for a command that was cancelled or ran out of time.
inline constexpr const char* kStoppedCommand = device::kStoppedText;

// Runs one device command; the window gets one at construction. Thread-safe (const).
class DeviceRunner {
 public:
  virtual ~DeviceRunner() = default;
  virtual core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request) const = 0;
  // The same, handing the command's progress events to `progress` on the calling thread as
  // they arrive, at most ten a second. A runner that has none never calls it.
  virtual core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request,
                                              const core::ProgressSink& progress) const {
    (void)progress;
    return run(token, request);
  }
};

// The real one: starts `executable` (this program by default) with "--device-json", within the
// command's time limit, killed when `token` ends; decodes the record with the messages of the
// device command process. The child is asked to stop before it is killed (stopGrace), and its
// progress lines are read as they come, bounded in size and pace. A non-empty `daemonAddress` is handed to the child as
// USBMUXD_SOCKET_ADDRESS; empty means the child uses its environment or the platform default.
class ProcessDeviceRunner final : public DeviceRunner {
 public:
  explicit ProcessDeviceRunner(std::string executable, std::string daemonAddress = {});
  core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request) const override;
  core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request,
                                      const core::ProgressSink& progress) const override;

 private:
  std::string executable_;
  std::string daemonAddress_;
};

}  // namespace app
