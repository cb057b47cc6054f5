// OpenSSL's start for every program that uses it.
#pragma once

namespace device::openssl {

// Starts OpenSSL without any configuration file. Left to itself, OpenSSL's first ordinary call
// loads openssl.cnf from OPENSSL_CONF or from the folder compiled into the library, and such a
// file can load engines or providers: someone else's code inside this process. On Windows that
// folder may be one any local user can create. Call it first thing in main, before any thread
// and any other OpenSSL call; later attempts to load a configuration then do nothing.
// False when OpenSSL could not start (TLS then fails where it is used).
bool startWithoutConfiguration();

}  // namespace device::openssl
