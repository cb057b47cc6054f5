// Plist frames, the framing of lockdown and of every service that speaks property lists, and
// the messages they carry: a 4-byte big-endian length, then the property list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"
#include "device/link/stream.h"
#include "plist/select.h"
#include "plist/value.h"

namespace device {

inline constexpr std::uint32_t kLargestPlistFrame = 33554432;

// The body length a frame's 4-byte prefix announces; 0 and anything above 32 MiB are refused.
core::Expected<std::uint32_t> frameLength(std::span<const std::uint8_t, 4> prefix);

// One frame holding the message as XML, sent as one write. A failed write closes the stream
// and returns the socket's or TLS layer's own description.
core::Status writeFrame(Stream& stream, const plist::Dict& message);

// The body of one frame, undecoded. A refused length closes the stream: what follows on it
// can no longer be told apart from a body.
core::Expected<std::vector<std::uint8_t>> readFrame(Stream& stream);

// One message: a frame whose body decodes (in any property-list form) to a dictionary. A frame
// failure or another top level is an error for the caller to word.
core::Expected<plist::Dict> read(Stream& stream);
// The same, keeping only what `keep` selects of the message.
core::Expected<plist::Dict> read(Stream& stream, const plist::Selection& keep);

// One message as an XML plist frame; a write failure comes back unchanged.
core::Status send(Stream& stream, const plist::Dict& message);

}  // namespace device
