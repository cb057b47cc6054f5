// TEMPORARY copy of the device runner interface until the device core lands its own.
#pragma once

#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "core/records.h"

namespace device {
struct Payload {
  std::vector<core::Phone> Phones;
  std::vector<core::App> Apps;
  std::vector<core::Detail> Details;
};
}  // namespace device

namespace app {

enum class DeviceCommand { Devices, Apps, Info, Install };
struct DeviceRequest {
  DeviceCommand command = DeviceCommand::Devices;
  std::string phone;
  std::string ipa;
  static DeviceRequest devices() { return {}; }
  static DeviceRequest apps(std::string phone) { return {DeviceCommand::Apps, std::move(phone), {}}; }
  static DeviceRequest info(std::string phone) { return {DeviceCommand::Info, std::move(phone), {}}; }
  static DeviceRequest install(std::string phone, std::string ipa) {
    return {DeviceCommand::Install, std::move(phone), std::move(ipa)};
  }
};

class DeviceRunner {
 public:
  virtual ~DeviceRunner() = default;
  virtual core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request) const = 0;
};

class ProcessDeviceRunner final : public DeviceRunner {
 public:
  explicit ProcessDeviceRunner(std::string executable, std::string daemonAddress = {});
  core::Expected<device::Payload> run(const core::Token& token, const DeviceRequest& request) const override;

 private:
  std::string executable_;
  std::string daemonAddress_;
};

}  // namespace app
