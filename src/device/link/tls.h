// The TLS client of the device link, run over an already open socket through memory buffers,
// so every wait stays the socket's own wait with its deadline.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/error.h"

namespace device {

class Socket;

class Tls {
 public:
  // Handshakes as the client with the PEM certificate chain and key as identity, checking
  // nothing of the peer and sending no server name. The socket must outlive the session.
  static core::Expected<std::unique_ptr<Tls>> handshake(Socket& socket, std::string_view certificatePem,
                                                        std::string_view keyPem);
  ~Tls();

  core::Status write(std::span<const std::uint8_t> bytes);
  core::Status read(std::span<std::uint8_t> bytes);
  // Sends the close alert (as far as the socket's deadline allows); idempotent.
  void close();

  struct Impl;

 private:
  explicit Tls(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace device
