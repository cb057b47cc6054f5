/*
 * Hashes what is left in a Qt device with OpenSSL's EVP SHA-256, 64 KiB at a time, and returns the
 * digest as hexadecimal via core::hex.
 */
#include "store/digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "core/bytes.h"

namespace store {

core::Expected<std::string> sha256Hex(QIODevice& device) {
  // The deleter frees the context on every return, including the failures below.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return core::fail("SHA-256 недоступен.");

  std::array<char, 65536> chunk;
  for (;;) {
    const qint64 got = device.read(chunk.data(), static_cast<qint64>(chunk.size()));
    // A negative count is a read error; zero means the end.
    if (got < 0) return core::fail(device.errorString().toStdString());
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got));
  }

  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return core::fail("SHA-256 недоступен.");

  // `length` is 32 for SHA-256, giving 64 hex digits.
  return core::hex(std::span(digest.data(), length));
}

}  // namespace store
