// The parent's side of a device command: a typed request, the command-line words it travels
// as (shared with the child's dispatcher), and the runner that starts the device command
// process, waits within the command's time limit and decodes the one record it prints.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "device/result.h"

namespace app {

enum class DeviceCommand { Devices, Apps, Info, Install };

struct DeviceRequest {
  DeviceCommand command = DeviceCommand::Devices;
  std::string phone;  // the phone's ID; empty for Devices
  std::string ipa;    // UTF-8 path of the IPA; Install only
  static DeviceRequest devices();
  static DeviceRequest apps(std::string phone);
  static DeviceRequest info(std::string phone);
  static DeviceRequest install(std::string phone, std::string ipa);
  friend bool operator==(const DeviceRequest&, const DeviceRequest&) = default;
};

inline constexpr const char* kDeviceModeArgument = "--device-json";
inline constexpr std::size_t kDeviceOutputLimit = 8388608;

// How long the parent waits for the child: 1800 seconds for Install, 35 for the others.
std::chrono::seconds timeLimit(DeviceCommand command);

// The words after "--device-json": the command, then the phone and the IPA when not empty.
std::vector<std::string> commandWords(const DeviceRequest& request);

// The request the words after "--device-json" name, or the argument error's message.
core::Expected<DeviceRequest> requestFrom(const std::vector<std::string>& words);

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
