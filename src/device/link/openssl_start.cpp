#include "device/link/openssl_start.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace device::openssl {

bool startWithoutConfiguration() {
  // Also starts libcrypto with the same option; whichever start comes first decides for good.
  return OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
}

}  // namespace device::openssl
