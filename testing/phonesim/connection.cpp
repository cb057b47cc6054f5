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

std::string SocketConnection::startTls(SSL_CTX* context, const std::string& hostCertificate) {
  ERR_clear_error();
  ssl_ = SSL_new(context);
  if (!ssl_ || SSL_set_fd(ssl_, static_cast<int>(socket_.native_handle())) != 1) return device::openssl::failure("TLS handshake failed");
  if (SSL_accept(ssl_) != 1) return device::openssl::failure("TLS handshake failed");
  // Lockdown only talks to the computer it paired with.
  auto text = device::openssl::memoryOf(hostCertificate);
  Owned<X509> expected(text ? PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr) : nullptr);
  X509* presented = SSL_get0_peer_certificate(ssl_);
  if (!expected || !presented || X509_cmp(expected.get(), presented) != 0) return "the client did not present the host certificate";
  return {};
}

}  // namespace phonesim
