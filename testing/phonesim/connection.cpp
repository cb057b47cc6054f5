// One accepted connection: blocking reads and writes on the socket, or through OpenSSL on the
// same socket once the phone switched to TLS.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "device/link/openssl.h"
#include "phonesim/simulator.h"

namespace phonesim {
using device::openssl::Owned;

SocketConnection::SocketConnection(Socket socket, std::uint64_t number) : socket_(std::move(socket)), number_(number) {}

SocketConnection::~SocketConnection() {
  if (ssl_) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  drop();
}

bool SocketConnection::readExact(std::span<std::uint8_t> bytes) {
  if (ssl_) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t got = 0;
      if (SSL_read_ex(ssl_, bytes.data() + done, bytes.size() - done, &got) != 1) return false;
      done += got;
    }
    return true;
  }
  asio::error_code error;
  asio::read(socket_, asio::buffer(bytes.data(), bytes.size()), error);
  return !error;
}

bool SocketConnection::writeAll(std::span<const std::uint8_t> bytes) {
  if (ssl_) {
    std::size_t written = 0;
    return bytes.empty() || (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) == 1 && written == bytes.size());
  }
  asio::error_code error;
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), error);
  return !error;
}

void SocketConnection::drop() {
  asio::error_code ignored;
  socket_.shutdown(asio::socket_base::shutdown_both, ignored);
  socket_.close(ignored);
}

Owned<X509> certificateOf(const std::string& pem) {
  auto text = device::openssl::memoryOf(pem);
  return Owned<X509>(text ? PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string SocketConnection::startTls(SSL_CTX* context, const PairMaterial& pair) {
  ERR_clear_error();
  ssl_ = SSL_new(context);
  if (!ssl_ || SSL_set_fd(ssl_, static_cast<int>(socket_.native_handle())) != 1) return device::openssl::failure("TLS handshake failed");
  if (SSL_accept(ssl_) != 1) return device::openssl::failure("TLS handshake failed");
  // Lockdown only talks to the computer it paired with: that computer may present its host
  // certificate or the root certificate of the pair record, as real phones accept both.
  X509* presented = SSL_get0_peer_certificate(ssl_);
  if (!presented) return "the client presented no certificate";
  for (const std::string* pem : {&pair.hostCertificate, &pair.rootCertificate}) {
    const auto expected = certificateOf(*pem);
    if (expected && X509_cmp(expected.get(), presented) == 0) return {};
  }
  return "the client presented neither the host nor the root certificate";
}

bool SocketConnection::stopTls() {
  if (!ssl_) return true;
  // A plain frame starts with a big-endian length below 32 MiB, so its first byte is 0 or 1;
  // a TLS record starts with its content type (20 to 24).
  std::uint8_t first = 0;
  asio::error_code error;
  const std::size_t peeked = socket_.receive(asio::buffer(&first, 1), asio::socket_base::message_peek, error);
  bool open = !error && peeked == 1;
  if (open && first >= 20) {
    std::uint8_t byte = 0;
    std::size_t got = 0;
    // Only the close alert may come here: it makes the read return nothing.
    open = SSL_read_ex(ssl_, &byte, 1, &got) != 1 && SSL_get_error(ssl_, 0) == SSL_ERROR_ZERO_RETURN;
  }
  ERR_clear_error();
  SSL_set_quiet_shutdown(ssl_, 1);
  SSL_shutdown(ssl_);
  SSL_free(ssl_);
  ssl_ = nullptr;
  return open;
}

}  // namespace phonesim
