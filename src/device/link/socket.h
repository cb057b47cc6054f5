// A connection to the usbmux daemon (TCP or a local socket) whose every read and write is
// bounded by one deadline. Blocking from the caller's view; Asio underneath, so it is the same
// on POSIX and Winsock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "device/link/stream.h"

namespace device {

struct DaemonAddress {
  bool tcp = false;
  std::string host;  // TCP
  std::uint16_t port = 0;
  std::string path;  // local socket
};

// "UNIX:" (any letter case) followed by a path is a local socket; otherwise "host:port" (a
// colon anywhere) is TCP, the last colon separating the port, and brackets around an IPv6 host
// are dropped; anything else is a local socket path.
core::Expected<DaemonAddress> parseDaemonAddress(std::string_view text);

class Socket final : public Stream {
 public:
  // Connects within `limit`; the deadline of the new connection is not set yet (the caller
  // sets it right after).
  static core::Expected<std::unique_ptr<Socket>> connect(const DaemonAddress& address, Clock::duration limit);

  ~Socket() override;

  core::Status write(std::span<const std::uint8_t> bytes) override;
  core::Status read(std::span<std::uint8_t> bytes) override;
  // Whatever has arrived, at least one byte; the peer closing is a failure.
  core::Expected<std::size_t> readSome(std::span<std::uint8_t> bytes);
  void setDeadline(Clock::time_point deadline) override;
  void close() override;

  struct Impl;

 private:
  explicit Socket(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace device
