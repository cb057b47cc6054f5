#include "device/link/tls.h"

#include <openssl/pem.h>

#include <array>
#include <string>

#include "device/link/openssl.h"
#include "device/link/socket.h"

namespace device {
using openssl::memoryOf;
using openssl::Owned;

struct Tls::Impl {
  Socket& socket;
  Owned<SSL_CTX> context;
  Owned<SSL> ssl;
  BIO* incoming = nullptr;  // owned by ssl
  BIO* outgoing = nullptr;  // owned by ssl
  bool closed = false;

  explicit Impl(Socket& s) : socket(s) {}

  // Hands what TLS produced to the socket.
  core::Status flush() {
    std::array<std::uint8_t, 16384> chunk{};
    while (BIO_ctrl_pending(outgoing) > 0) {
      const int taken = BIO_read(outgoing, chunk.data(), static_cast<int>(chunk.size()));
      if (taken <= 0) break;
      if (auto written = socket.write(std::span(chunk.data(), static_cast<std::size_t>(taken))); !written)
        return written;
    }
    return {};
  }

  // Hands what the socket received to TLS.
  core::Status fill() {
    // Room for a few whole records at once: a long answer then needs few trips to the socket.
    std::array<std::uint8_t, 65536> chunk;
    auto got = socket.readSome(chunk);
    if (!got) return core::fail(got.error());
    BIO_write(incoming, chunk.data(), static_cast<int>(*got));
    return {};
  }

  // Repeats one TLS step until it goes through, moving bytes between TLS and the socket.
  template <class Step>
  core::Status drive(Step step, std::string_view what) {
    for (;;) {
      ERR_clear_error();
      const int result = step();
      if (result > 0) return flush();
      const int reason = SSL_get_error(ssl.get(), result);
      if (reason == SSL_ERROR_WANT_READ) {
        if (auto sent = flush(); !sent) return sent;
        if (auto received = fill(); !received) return received;
      } else if (reason == SSL_ERROR_WANT_WRITE) {
        if (auto sent = flush(); !sent) return sent;
      } else if (reason == SSL_ERROR_ZERO_RETURN) {
        return core::fail("the phone closed the TLS session");
      } else {
        // Alerts the failure produced still go out, so the phone learns why.
        const std::string failure = openssl::failure(what);
        (void)flush();
        return core::fail(failure);
      }
    }
  }

  // Repeats a read or write step until `size` bytes have gone through it.
  template <class Step>
  core::Status whole(std::size_t size, std::string_view what, Step step) {
    if (closed) return core::fail("the TLS session is closed");
    for (std::size_t offset = 0; offset < size;) {
      std::size_t moved = 0;
      if (auto done = drive([&] { return step(offset, &moved); }, what); !done) return done;
      offset += moved;
    }
    return {};
  }

  core::Status useIdentity(std::string_view certificatePem, std::string_view keyPem) {
    auto certificates = memoryOf(certificatePem);
    if (!certificates) return core::fail("the host certificate is too large");
    Owned<X509> leaf(PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr));
    if (!leaf || SSL_use_certificate(ssl.get(), leaf.get()) != 1)
      return core::fail(openssl::failure("the host certificate is unusable"));
    // Any further certificates in the text are the chain above it.
    while (Owned<X509> next{PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr)}) {
      if (SSL_add1_chain_cert(ssl.get(), next.get()) != 1)
        return core::fail(openssl::failure("the certificate chain is unusable"));
    }
    ERR_clear_error();  // the loop above ends on a "no start line" entry

    auto keyText = memoryOf(keyPem);
    if (!keyText) return core::fail("the host key is too large");
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
    if (!key || SSL_use_PrivateKey(ssl.get(), key.get()) != 1)
      return core::fail(openssl::failure("the host key is unusable"));
    if (SSL_check_private_key(ssl.get()) != 1)
      return core::fail(openssl::failure("the host certificate and key do not match"));
    return {};
  }
};

Tls::Tls(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Tls::~Tls() = default;

core::Expected<std::unique_ptr<Tls>> Tls::handshake(Socket& socket, std::string_view certificatePem,
                                                    std::string_view keyPem) {
  ERR_clear_error();
  auto impl = std::make_unique<Impl>(socket);
  impl->context.reset(SSL_CTX_new(TLS_client_method()));
  if (!impl->context) return core::fail(openssl::failure("TLS is unavailable"));
  SSL_CTX* context = impl->context.get();
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
  // The phone dictates this identity: pair records signed with SHA-1 and older phones' 1024-bit
  // keys fail at OpenSSL 3's default level ("ca md too weak", "unsafe legacy renegotiation
  // disabled"), so this connection runs at level 0 and allows legacy renegotiation.
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_options(context, SSL_OP_LEGACY_SERVER_CONNECT);
  // The phone's certificate is self-issued by the phone; there is nothing to verify it against.
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);

  impl->ssl.reset(SSL_new(context));
  if (!impl->ssl) return core::fail(openssl::failure("TLS is unavailable"));
  impl->incoming = BIO_new(BIO_s_mem());
  impl->outgoing = BIO_new(BIO_s_mem());
  if (!impl->incoming || !impl->outgoing) {
    BIO_free(impl->incoming);
    BIO_free(impl->outgoing);
    return core::fail(openssl::failure("TLS is unavailable"));
  }
  SSL_set_bio(impl->ssl.get(), impl->incoming, impl->outgoing);
  if (auto identity = impl->useIdentity(certificatePem, keyPem); !identity) return core::fail(identity.error());

  SSL_set_connect_state(impl->ssl.get());
  if (auto done = impl->drive([&] { return SSL_do_handshake(impl->ssl.get()); }, "TLS handshake failed"); !done)
    return core::fail(done.error());
  return std::unique_ptr<Tls>(new Tls(std::move(impl)));
}

core::Status Tls::write(std::span<const std::uint8_t> bytes) {
  return impl_->whole(bytes.size(), "TLS write failed", [&](std::size_t offset, std::size_t* moved) {
    return SSL_write_ex(impl_->ssl.get(), bytes.data() + offset, bytes.size() - offset, moved);
  });
}

core::Status Tls::read(std::span<std::uint8_t> bytes) {
  return impl_->whole(bytes.size(), "TLS read failed", [&](std::size_t offset, std::size_t* moved) {
    return SSL_read_ex(impl_->ssl.get(), bytes.data() + offset, bytes.size() - offset, moved);
  });
}

void Tls::close() {
  if (impl_->closed) return;
  impl_->closed = true;
  ERR_clear_error();
  // Only our close alert is sent; the phone's answer is not waited for.
  SSL_shutdown(impl_->ssl.get());
  (void)impl_->flush();
  ERR_clear_error();
}

}  // namespace device
