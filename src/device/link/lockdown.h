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
// "Pair" with the public part of a new pair record, asking for the detailed pairing errors.
plist::Dict pairRequest(plist::Dict publicRecord);
// "Unpair" for the computer with this HostID.
plist::Dict unpairRequest(std::string_view hostID);

// Answers decode as far as they go: members that are missing or do not decode are absent.
struct SessionAnswer {
  std::string SessionID;
  bool EnableSessionSSL = false;
  std::string Error;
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

// The answer to Pair or Unpair: an "Error" text (empty on success) and the escrow bag a
// successful Pair may carry. An answer that does not decode is an error of its own.
struct PairAnswer {
  std::string Error;
  plist::Data EscrowBag;
};
PairAnswer decodePair(std::span<const std::uint8_t> body);

}  // namespace device::lockdown
