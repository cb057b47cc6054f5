/*
 * Writes and reads length-prefixed frames: a 4-byte big-endian body length, then a property-list
 * body. writeFrame serialises a dictionary to XML and sends prefix and body together. readFrame
 * takes the prefix, checks the length with frameLength and passes the result to readBody. The read
 * overloads decode a frame's body into a dictionary, either whole or narrowed by a selection.
 */
#include "device/link/frame.h"

#include <array>
#include <string>

#include "core/bytes.h"
#include "device/link/fields.h"
#include "plist/plist.h"

namespace device {

core::Expected<std::uint32_t> frameLength(std::span<const std::uint8_t, 4> prefix) {
  const auto length = static_cast<std::uint32_t>(core::readBigEndian(prefix.data(), 4));
  // With kLargestPlistFrame at 33554432, a prefix of 00 00 00 05 gives 5 and passes, while 02 00
  // 00 01 gives 33554433 and is refused.
  if (length == 0 || length > kLargestPlistFrame) return core::fail("invalid plist frame length");
  return length;
}

core::Status writeFrame(Stream& stream, const plist::Dict& message) {
  const std::string body = plist::toXml(plist::Value(message));
  if (body.size() > kLargestPlistFrame) {
    // The stream is closed here just as after a failed write, so both ways of failing leave it in
    // the same state.
    stream.close();
    return core::fail("message too large");
  }
  const auto length = static_cast<std::uint32_t>(body.size());
  // The four zero bytes are the prefix that writeBigEndian fills in. The body is appended after
  // them so that prefix and body go out in one write.
  std::vector<std::uint8_t> frame(4);
  frame.reserve(4 + body.size());
  core::writeBigEndian(frame.data(), length, 4);
  frame.insert(frame.end(), body.begin(), body.end());
  auto written = stream.write(frame);
  if (!written) stream.close();
  return written;
}

core::Expected<std::vector<std::uint8_t>> readFrame(Stream& stream) {
  std::array<std::uint8_t, 4> prefix{};
  if (auto got = stream.read(prefix); !got) return core::fail(got.error());
  // The Expected length is handed on as it is, so a refused length reaches readBody as a failure.
  return readBody(stream, frameLength(prefix));
}

namespace {

// Both read overloads share this body. The pack is either empty or holds one selection, and it is
// forwarded unchanged to decodeDict.
template <class... Narrowing>
core::Expected<plist::Dict> readMessage(Stream& stream, const Narrowing&... keep) {
  const auto body = readFrame(stream);
  if (!body) return core::fail(body.error());
  auto answer = decodeDict(*body, keep...);
  if (!answer) return core::fail("the answer is no property-list dictionary");
  return std::move(*answer);
}

}  // namespace

core::Expected<plist::Dict> read(Stream& stream) { return readMessage(stream); }

core::Expected<plist::Dict> read(Stream& stream, const plist::Selection& keep) { return readMessage(stream, keep); }

core::Status send(Stream& stream, const plist::Dict& message) { return writeFrame(stream, message); }

}  // namespace device
