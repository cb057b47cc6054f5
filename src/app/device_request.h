// A device command as the window asks for it, and the command-line words it travels as from
// the window's side to the device command process.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"

namespace app {

enum class DeviceCommand { Devices, Apps, Info, Install, Uninstall, Pair, Unpair };

struct DeviceRequest {
  DeviceCommand command = DeviceCommand::Devices;
  std::string phone;  // the phone's ID; empty for Devices
  std::string ipa;    // UTF-8 path of the IPA; Install only
  std::string bundle = {};  // the application's bundle identifier; Uninstall only
  static DeviceRequest devices();
  static DeviceRequest apps(std::string phone);
  static DeviceRequest info(std::string phone);
  static DeviceRequest install(std::string phone, std::string ipa);
  static DeviceRequest uninstall(std::string phone, std::string bundle);
  static DeviceRequest pair(std::string phone);
  static DeviceRequest unpair(std::string phone);
  friend bool operator==(const DeviceRequest&, const DeviceRequest&) = default;
};

inline constexpr const char* kDeviceModeArgument = "--device-json";
inline constexpr std::size_t kDeviceOutputLimit = 8388608;

// How long the parent waits for the child: 1800 seconds for Install, 300 for Uninstall, 150
// for Pair (the phone's prompt waits for a person), 35 for the others.
std::chrono::seconds timeLimit(DeviceCommand command);

// The channel beside the record. When the parent sets this variable to "1" in the child's
// environment, the child writes progress lines (core::progressLine) on standard error and
// takes a line "stop" on standard input as a request to stop and tidy up (the end of standard
// input means nothing: commands without a grace get theirs closed at once).
inline constexpr const char* kChannelVariable = "VANTORIX_DEVICE_CHANNEL";
inline constexpr const char* kStopLine = "stop\n";

// How long a stopped child may take to tidy up before it is killed: a few seconds for Install,
// which removes its staged copy from the phone; none for the others, which leave nothing.
std::chrono::milliseconds stopGrace(DeviceCommand command);

// The words after "--device-json": the command, then the phone, the IPA and the bundle when not
// empty.
std::vector<std::string> commandWords(const DeviceRequest& request);

// The request the words after "--device-json" name, or the argument error's message.
core::Expected<DeviceRequest> requestFrom(const std::vector<std::string>& words);

}  // namespace app
