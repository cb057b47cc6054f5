// Plist frames: the framing of lockdown and of every service that speaks property lists.
#include <array>

#include "device/link.h"
#include "plist/plist.h"

namespace device {

// The prefix is a big-endian length: bytes 00 00 01 00 give 256. Zero and anything above
// kLargestPlistFrame are refused before any body is read.
core::Expected<std::uint32_t> frameLength(std::span<const std::uint8_t, 4> prefix) {
  const std::uint32_t length = static_cast<std::uint32_t>(prefix[0]) << 24 | static_cast<std::uint32_t>(prefix[1]) << 16 |
                               static_cast<std::uint32_t>(prefix[2]) << 8 | static_cast<std::uint32_t>(prefix[3]);
  if (length == 0 || length > kLargestPlistFrame) return core::fail("invalid plist frame length");
  return length;
}

core::Status writeFrame(Stream& stream, const plist::Dict& message) {
  const std::string body = plist::toXml(plist::Value(message));
  // A body over the bound is refused before anything is written, and the stream is closed as on a
  // failed write.
  if (body.size() > kLargestPlistFrame) {
    stream.close();
    return core::fail("message too large");
  }
  const auto length = static_cast<std::uint32_t>(body.size());
  std::vector<std::uint8_t> frame;
  frame.reserve(4 + body.size());
  // Most significant byte first, the order frameLength reads.
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(length >> shift));
  frame.insert(frame.end(), body.begin(), body.end());
  auto written = stream.write(frame);
  if (!written) stream.close();
  return written;
}

// Reads the 4-byte prefix and then exactly the body it announces; a short read of either fails the
// frame.
core::Expected<std::vector<std::uint8_t>> readFrame(Stream& stream) {
  std::array<std::uint8_t, 4> prefix{};
  if (auto got = stream.read(prefix); !got) return core::fail(got.error());
  const auto length = frameLength(prefix);
  if (!length) return core::fail(length.error());
  // Allocated only after the length passed frameLength, so a prefix can never ask for more than
  // kLargestPlistFrame bytes.
  std::vector<std::uint8_t> body(*length);
  if (auto got = stream.read(body); !got) return core::fail(got.error());
  return body;
}

}  // namespace device
