/*
 * Builds the usbmux daemon's request dictionaries, wraps a request's text in a plist-message
 * frame, and turns the daemon's answers back into device lists, pair records, a BUID or a
 * pass/fail status. A request built here becomes text that encodeFrame puts behind a 16-byte
 * header. An answer comes back through readAnswer: it reads that header, bodyLength checks the
 * announced length, and readBody fetches the body, closing the stream when the length is refused.
 * The decode functions take that body. decodePairRecord falls back to decodeResult to tell "no
 * record kept" from a broken answer. No state is kept between calls.
 */
#include "device/link/usbmux.h"

#include <array>
#include <limits>

#include "core/bytes.h"
#include "device/link/fields.h"
#include "plist/plist.h"

namespace device::usbmux {
namespace {

// Grows the vector first so the write lands in the four new tail bytes, lowest byte first; 0x74
// becomes 74 00 00 00.
void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  core::writeLittleEndian(out.data() + out.size() - 4, value, 4);
}

// The fields shared by the requests built from it. listRequest builds its own, smaller dictionary
// instead.
plist::Dict withIdentity(std::string_view messageType) {
  return plist::Dict{{"BundleID", std::string(kBundleID)},
                     {"ClientVersionString", std::string(kClientVersion)},
                     {"MessageType", std::string(messageType)},
                     {"ProgName", std::string(kProgName)},
                     {"kLibUSBMuxVersion", 3}};
}

}  // namespace

// The first header field counts the header too, so a 100-byte body announces 116; then come the
// version, the plist message type and the caller's tag.
std::vector<std::uint8_t> encodeFrame(std::uint32_t tag, std::string_view body) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + body.size());
  putLittleEndian(out, static_cast<std::uint32_t>(kHeaderSize + body.size()));
  putLittleEndian(out, kVersion);
  putLittleEndian(out, kPlistMessage);
  putLittleEndian(out, tag);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Example: a length field of 116 gives a 100-byte body, and 16 gives an empty one. A field of 10
// gives 10 - 16, which wraps to 4294967290, above kLargestBody, so it is refused.
core::Expected<std::uint32_t> bodyLength(std::span<const std::uint8_t, kHeaderSize> header) {
  // Unsigned arithmetic on purpose: a length field below 16 wraps to a huge body and is refused.
  const std::uint32_t length = static_cast<std::uint32_t>(core::readLittleEndian(header.data(), 4)) - static_cast<std::uint32_t>(kHeaderSize);
  if (length > kLargestBody) return core::fail("invalid usbmux frame length");
  return length;
}

// The header is read whole before its length is judged. A failed header read returns without
// closing, but a refused length closes the stream inside readBody.
core::Expected<std::vector<std::uint8_t>> readAnswer(Stream& stream) {
  std::array<std::uint8_t, kHeaderSize> header{};
  if (auto got = stream.read(header); !got) return core::fail(got.error());
  return readBody(stream, bodyLength(header));
}

// The shifts work on the value promoted to int, and the cast drops what moved above 16 bits: 62078
// is 0xF27E, the OR gives 0xF27EF2, and the cast keeps 0x7EF2, which is 32498.
std::uint16_t swappedPort(std::uint16_t port) {
  return static_cast<std::uint16_t>((port >> 8) | (port << 8));
}

plist::Dict listRequest() {
  return plist::Dict{{"MessageType", "ListDevices"},
                     {"ProgName", std::string(kProgName)},
                     {"ClientVersionString", std::string(kClientVersion)}};
}

plist::Dict pairRecordRequest(std::string_view serial) {
  plist::Dict request = withIdentity("ReadPairRecord");
  request["PairRecordID"] = std::string(serial);
  return request;
}

// Both numbers go in as 64-bit plist integers; the port goes in already swapped.
plist::Dict connectRequest(std::uint32_t deviceID, std::uint16_t port) {
  plist::Dict request = withIdentity("Connect");
  request["DeviceID"] = static_cast<std::int64_t>(deviceID);
  request["PortNumber"] = static_cast<std::int64_t>(swappedPort(port));
  return request;
}

plist::Dict readBUIDRequest() { return withIdentity("ReadBUID"); }

plist::Dict savePairRecordRequest(std::string_view serial, std::uint32_t deviceID, plist::Data record) {
  plist::Dict request = withIdentity("SavePairRecord");
  request["PairRecordID"] = std::string(serial);
  request["PairRecordData"] = std::move(record);
  request["DeviceID"] = static_cast<std::int64_t>(deviceID);
  return request;
}

plist::Dict deletePairRecordRequest(std::string_view serial) {
  plist::Dict request = withIdentity("DeletePairRecord");
  request["PairRecordID"] = std::string(serial);
  return request;
}

// An empty "DeviceList" array succeeds with no devices. An entry without "Properties" keeps those
// fields at zero or empty.
core::Expected<std::vector<AttachedDevice>> decodeDeviceList(std::span<const std::uint8_t> body) {
  const auto answer = decodeDict(body);
  if (!answer) return core::fail("the device list does not decode");
  const plist::Value* list = plist::find(*answer, "DeviceList");
  const plist::Array* entries = list ? list->get<plist::Array>() : nullptr;
  if (!entries) return core::fail("the daemon's answer holds no device list");
  std::vector<AttachedDevice> devices;
  // The upper bound handed to unsignedField for both device numbers, which are then narrowed to 32
  // bits.
  constexpr std::uint64_t u32 = std::numeric_limits<std::uint32_t>::max();
  for (const plist::Value& element : *entries) {
    // Decoding stops at the first entry that is no record at all.
    const plist::Dict* entry = element.get<plist::Dict>();
    // Entries after the first non-dictionary are dropped, even well-formed ones.
    if (!entry) break;
    AttachedDevice device;
    device.DeviceID = static_cast<std::uint32_t>(unsignedField(*entry, "DeviceID", u32));
    device.MessageType = textField(*entry, "MessageType");
    if (const plist::Dict* properties = dictField(*entry, "Properties")) {
      device.ConnectionSpeed = integerField(*properties, "ConnectionSpeed").value_or(0);
      device.ConnectionType = textField(*properties, "ConnectionType");
      device.PropertiesDeviceID = static_cast<std::uint32_t>(unsignedField(*properties, "DeviceID", u32));
      device.LocationID = integerField(*properties, "LocationID").value_or(0);
      device.ProductID = integerField(*properties, "ProductID").value_or(0);
      device.SerialNumber = textField(*properties, "SerialNumber");
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

// Without "PairRecordData", the body is decoded a second time as a result message. A refusal
// becomes NotPaired and keeps the refusal's text. A result of 0 with no data is a plain failure.
core::Expected<PairRecord> decodePairRecord(std::span<const std::uint8_t> body) {
  const auto answer = decodeDict(body);
  if (!answer) return core::fail("the pair-record answer does not decode");
  const plist::Data* data = dataField(*answer, "PairRecordData");
  if (!data) {
    // A refusal is the daemon saying it keeps no record for this phone.
    if (auto result = decodeResult(body); !result) return core::fail(core::Error{result.error().message, core::ErrorKind::NotPaired});
    return core::fail("the daemon sent no pair record");
  }
  const auto record = decodeDict(*data);
  if (!record) return core::fail("the pair record does not decode");
  PairRecord out;
  out.HostID = textField(*record, "HostID");
  out.SystemBUID = textField(*record, "SystemBUID");
  // The PEM texts come as plist data and are stored as text. A missing field leaves an empty
  // string and is not treated as a failure here.
  if (const plist::Data* pem = dataField(*record, "HostCertificate")) out.HostCertificate = textOf(*pem);
  if (const plist::Data* pem = dataField(*record, "HostPrivateKey")) out.HostPrivateKey = textOf(*pem);
  return out;
}

core::Expected<std::string> decodeBUID(std::span<const std::uint8_t> body) {
  const auto answer = decodeDict(body);
  // An answer that does not decode and one without "BUID" end in the same failure.
  std::string buid = answer ? textField(*answer, "BUID") : std::string();
  if (buid.empty()) return core::fail("the daemon gave no BUID");
  return buid;
}

core::Status decodeResult(std::span<const std::uint8_t> body) {
  const auto answer = decodeDict(body);
  if (!answer) return core::fail("the daemon's answer does not decode");
  const auto number = integerField(*answer, "Number");
  if (!number) return core::fail("the daemon's answer carries no result number");
  // Example: Number 3 fails with "the daemon refused the request (result 3)".
  if (*number != 0) return core::fail("the daemon refused the request (result " + std::to_string(*number) + ")");
  return {};
}

}  // namespace device::usbmux
