// Lockdown's four requests and the answers the program reads, as pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/link/usbmux.h"
#include "plist/value.h"

namespace device::lockdown {

plist::Dict startSessionRequest(const PairRecord& record);
plist::Dict valueRequest(std::string_view key, std::string_view domain);
plist::Dict startServiceRequest(std::string_view name);
plist::Dict stopSessionRequest(std::string_view sessionID);

// Answers decode as far as they go: members that are missing or do not decode are absent.
struct SessionAnswer {
  std::string SessionID;
  bool EnableSessionSSL = false;
};
SessionAnswer decodeSession(std::span<const std::uint8_t> body);

// The "Value" member; nothing when the answer has none or does not decode.
std::optional<plist::Value> decodeValue(std::span<const std::uint8_t> body);

struct ServiceAnswer {
  std::uint16_t Port = 0;
  bool EnableServiceSSL = false;
  std::string Error;
};
ServiceAnswer decodeService(std::span<const std::uint8_t> body);

}  // namespace device::lockdown
