// Reading the phone simulator's log for AFC packets, and a phone config to start it with.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phonesim/harness/harness.h"

namespace afctest {

inline constexpr const char* kSerial = "00008110-000A1C2E3F40801E";

// A trusted phone with the given "afc" and "install" config members (null leaves one out).
inline nlohmann::json phoneConfig(const nlohmann::json& afc, const nlohmann::json& install = nullptr) {
  nlohmann::json phone = phonesim::trustedPhone(kSerial);
  if (!afc.is_null()) phone["afc"] = afc;
  if (!install.is_null()) phone["install"] = install;
  return {{"phones", {phone}}};
}

struct LoggedPacket {
  std::uint64_t operation = 0, number = 0, entire = 0, thisLength = 0, dataLength = 0;
  std::string head;  // hex of header and arguments
};

// The AFC packets the phone received ("in") or sent ("out"), in order.
inline std::vector<LoggedPacket> afcPackets(const std::vector<nlohmann::json>& log, std::string_view dir = "in") {
  std::vector<LoggedPacket> packets;
  for (const auto& entry : log) {
    if (entry.value("channel", "") != "com.apple.afc" || entry.value("dir", "") != dir || !entry.contains("afc")) continue;
    const auto& afc = entry["afc"];
    packets.push_back({afc["operation"], afc["number"], afc["entire"], afc["this"], entry["dataLength"], entry["head"]});
  }
  return packets;
}

// The files in the phone's staging folder as its last file-transfer connection ended.
inline std::vector<std::string> stagedFiles(const std::vector<nlohmann::json>& log) {
  std::vector<std::string> staged;
  for (const auto& entry : log) {
    if (entry.value("channel", "") != "com.apple.afc" || entry.value("event", "") != "end") continue;
    staged.clear();
    for (const auto& path : entry["paths"])
      if (path.get<std::string>().starts_with("/PublicStaging/")) staged.push_back(path.get<std::string>());
  }
  return staged;
}

inline std::vector<std::uint64_t> operations(const std::vector<LoggedPacket>& packets) {
  std::vector<std::uint64_t> out;
  for (const auto& packet : packets) out.push_back(packet.operation);
  return out;
}

inline std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// A 64-bit little-endian field as hex.
inline std::string le64(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(value >> (8 * i));
  return hexOf(bytes);
}

// The header (and arguments) a request should carry, spelled out field by field.
inline std::string requestHead(std::uint64_t entire, std::uint64_t thisLength, std::uint64_t number,
                               std::uint64_t operation, std::string_view arguments) {
  return hexOf("CFA6LPAA") + le64(entire) + le64(thisLength) + le64(number) + le64(operation) + hexOf(arguments);
}

}  // namespace afctest
