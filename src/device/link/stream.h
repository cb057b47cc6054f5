// A two-way byte stream to one port on the phone. The device link provides the real one
// (through the usbmux daemon, plain or inside TLS); the framings above it (plist frames,
// AFC packets) only need these four operations.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"

namespace device {

class Stream {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Stream() = default;

  // Writes every byte or fails; the failure's text is the socket or TLS layer's own words.
  virtual core::Status write(std::span<const std::uint8_t> bytes) = 0;

  // Reads exactly bytes.size() bytes; the stream ending first is a failure.
  virtual core::Status read(std::span<std::uint8_t> bytes) = 0;

  // After this point every read and write fails.
  virtual void setDeadline(Clock::time_point deadline) = 0;

  // Closes the stream (sending the TLS close alert first when TLS is on). Idempotent.
  virtual void close() = 0;
};

// The body a frame header announced: exactly `length` bytes, or the refusal of the length. A
// refused length closes the stream, since what follows can no longer be told from a body.
inline core::Expected<std::vector<std::uint8_t>> readBody(Stream& stream, const core::Expected<std::uint32_t>& length) {
  if (!length) {
    stream.close();
    return core::fail(length.error());
  }
  std::vector<std::uint8_t> body(*length);
  if (auto got = stream.read(body); !got) return core::fail(got.error());
  return body;
}

}  // namespace device
