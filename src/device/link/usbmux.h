// The usbmux daemon's framing and its three requests. Pure encoding and decoding, so the
// answers a daemon sends can be checked without a socket.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "device/link/stream.h"
#include "plist/value.h"

namespace device {

// One entry of the daemon's device list.
struct AttachedDevice {
  std::uint32_t DeviceID = 0;  // the mux device number that connect requests name
  std::string MessageType;
  std::int64_t ConnectionSpeed = 0;
  std::string ConnectionType;  // "USB" for a phone on a cable
  std::uint32_t PropertiesDeviceID = 0;
  std::int64_t LocationID = 0;
  std::int64_t ProductID = 0;
  std::string SerialNumber;  // the phone's id, also the id of its pair record
  friend bool operator==(const AttachedDevice&, const AttachedDevice&) = default;
};

// What the program takes from a pair record: the ids that start a session and the TLS
// client identity (PEM texts).
struct PairRecord {
  std::string HostID;
  std::string SystemBUID;
  std::string HostCertificate;
  std::string HostPrivateKey;
};

namespace usbmux {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint32_t kLargestBody = 33554416;  // 32 MiB minus the header
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kPlistMessage = 8;
inline constexpr std::uint16_t kLockdownPort = 62078;

// Who we say we are. Nothing depends on the values; lockdown's "Label" is the bundle id.
inline constexpr std::string_view kBundleID = "ru.vantorix.app";
inline constexpr std::string_view kClientVersion = "vantorix-1";
inline constexpr std::string_view kProgName = "Vantorix";

// Header fields (all little-endian 32-bit) followed by the body.
std::vector<std::uint8_t> encodeFrame(std::uint32_t tag, std::string_view body);

// Body length announced by a received header; lengths below 16 wrap around and are refused
// with every other body above the limit.
core::Expected<std::uint32_t> bodyLength(std::span<const std::uint8_t, kHeaderSize> header);

// One answer: the whole header, then exactly the body it announces (refused above the limit
// before anything more is read, and the stream closed). Version, type and tag are not looked at.
core::Expected<std::vector<std::uint8_t>> readAnswer(Stream& stream);

// The port as the daemon wants it: its two bytes swapped (62078 goes out as 32498).
std::uint16_t swappedPort(std::uint16_t port);

plist::Dict listRequest();
plist::Dict pairRecordRequest(std::string_view serial);
plist::Dict connectRequest(std::uint32_t deviceID, std::uint16_t port);
// Pairing's requests: the computer's own id, and storing or removing a phone's pair record.
plist::Dict readBUIDRequest();
plist::Dict savePairRecordRequest(std::string_view serial, std::uint32_t deviceID, plist::Data record);
plist::Dict deletePairRecordRequest(std::string_view serial);

// Entries of a device-list answer, as far as they decode. An answer that is no property list,
// or whose "DeviceList" is missing or no array, is a failure of the daemon, not an empty list.
core::Expected<std::vector<AttachedDevice>> decodeDeviceList(std::span<const std::uint8_t> body);

// The pair record inside a pair-record answer; an answer without one fails with its result
// number and the kind NotPaired (the daemon holds no record), a record that does not decode
// fails too.
core::Expected<PairRecord> decodePairRecord(std::span<const std::uint8_t> body);

// The "BUID" text of a ReadBUID answer; an empty or missing one is a failure.
core::Expected<std::string> decodeBUID(std::span<const std::uint8_t> body);

// A result message: Number 0 passes, any other number (or no number) fails carrying it.
core::Status decodeResult(std::span<const std::uint8_t> body);

}  // namespace usbmux
}  // namespace device
