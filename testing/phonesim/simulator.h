// The simulator's own pieces behind the service interface: the phones as configured, the
// daemon's device list, the accepted connections, the log and the pair-record certificates.
#pragma once

#include <asio.hpp>
#include <openssl/ssl.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/link/openssl.h"
#include "device/pair_record.h"
#include "phonesim/service.h"

namespace phonesim {

// The certificates and ids behind one pair record, PEM texts throughout.
struct PairMaterial {
  std::string hostID;
  std::string systemBUID;
  std::string rootCertificate, rootKey;
  std::string hostCertificate, hostKey;
  std::string deviceCertificate, deviceKey;
};

// The keys of a pair record: RSA-2048 as current phones make them, RSA-1024 with SHA-1
// signatures as older phones did, or EC P-256 (which no phone makes; for tests of the client).
enum class PairKeys { Rsa2048, Rsa1024, EcP256 };

// "RSA-2048", "RSA-1024" or "EC-P256"; nothing for any other name.
std::optional<PairKeys> pairKeysNamed(std::string_view name);

// Keys are made once per kind and shared by the phones; the certificates are signed per phone,
// each record with a HostID of its own and the daemon's one SystemBUID.
PairMaterial makePairMaterial(PairKeys kind, const std::string& systemBUID);

// The pair record as the daemon hands it out: an XML property list.
plist::Data pairRecordData(const PairMaterial& material);

using device::randomUuid;

// The phone's side of TLS for a computer it trusts: it shows the device certificate of that
// pair and asks the computer for its certificate. `tlsVersion` "1.2" or "1.3" caps it.
std::shared_ptr<SSL_CTX> serverContext(const PairMaterial& pair, const std::string& tlsVersion);

// The first certificate of a PEM text; none when it holds none.
device::openssl::Owned<X509> certificateOf(const std::string& pem);

// The phone's own key pair, PEM texts: private for its TLS, public (PKCS#1, as phones give it)
// for lockdown's "DevicePublicKey".
std::string privateKeyPem(EVP_PKEY* key);
std::string publicKeyPem(EVP_PKEY* key);

// The trust prompt a phone shows when a computer asks to pair ("trustPrompt" in the config):
// locked (answering "PasswordProtected") for a while after the first ask, then pending for
// `acceptAfter` asks and accepted, or denied; never answered when acceptAfter is negative.
struct TrustPrompt {
  std::chrono::milliseconds lockedFor{0};
  int acceptAfter = -1;
  bool deny = false;
  // What happened so far, under the phone's trust mutex.
  std::optional<std::chrono::steady_clock::time_point> firstAsk;
  int pendingSent = 0;
};

// One phone with everything the daemon and lockdown need beyond what services see.
struct PhoneSetup {
  Phone phone;
  bool sessionTls = true;
  bool serviceTls = true;
  bool omitSessionID = false;
  std::string tlsVersion;

  // The phone's own key (its certificate in every pair is made for it).
  std::string deviceKey, devicePublicKey;

  // The computer the phone trusts, with the TLS it speaks to it; changed by Pair and Unpair
  // while connections run, so each reads it once under the mutex.
  struct Trust {
    PairMaterial pair;
    std::shared_ptr<SSL_CTX> tls;
  };
  std::shared_ptr<const Trust> trusted() const {
    std::lock_guard lock(trustMutex);
    return trust;
  }
  mutable std::mutex trustMutex;
  std::shared_ptr<const Trust> trust;  // none: the phone trusts no computer
  TrustPrompt prompt;                  // under trustMutex
  std::map<std::string, plist::Dict, std::less<>> domains;  // "" holds the values without a domain
  std::map<std::string, std::uint16_t, std::less<>> servicePorts;

  // Services started through lockdown and waiting for their connection, by port.
  struct Started {
    std::string name;
    bool tls = false;
  };
  std::mutex startedMutex;
  std::map<std::uint16_t, Started> started;
  std::uint16_t nextPort = 49200;
};

// One entry of the daemon's device list.
struct Attachment {
  std::uint32_t deviceID = 0;
  std::string connectionType;
  PhoneSetup* phone = nullptr;
};

struct World {
  std::string systemBUID;  // the computer's id, the same in every pair record it holds
  // The pair records the daemon keeps, by serial number (SavePairRecord, DeletePairRecord).
  std::mutex recordsMutex;
  std::map<std::string, plist::Data, std::less<>> records;
  std::vector<std::unique_ptr<PhoneSetup>> phones;
  std::vector<Attachment> attachments;  // in the order the daemon lists them

  PhoneSetup* bySerial(std::string_view serial) const;
  const Attachment* byDeviceID(std::uint64_t id) const;
};

// Reads the config ({"phones": [...]}); throws std::runtime_error on a malformed one.
std::unique_ptr<World> loadWorld(const json& config);

class JsonLog final : public Log {
 public:
  explicit JsonLog(const std::string& path);
  ~JsonLog() override;
  void write(const Connection& connection, json entry) override;
  bool enabled() const override { return file_ != nullptr; }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

using Socket = asio::generic::stream_protocol::socket;

class SocketConnection final : public Connection {
 public:
  SocketConnection(Socket socket, std::uint64_t number);
  ~SocketConnection() override;

  bool readExact(std::span<std::uint8_t> bytes) override;
  bool writeAll(std::span<const std::uint8_t> bytes) override;
  bool tls() const override { return ssl_ != nullptr; }
  void drop() override;
  std::uint64_t number() const override { return number_; }

  // The phone's side of TLS; the client must present the pair record's host or root
  // certificate. Empty on success, else why the handshake failed.
  std::string startTls(SSL_CTX* context, const PairMaterial& pair);
  // Back to plain text on the same socket once the client has ended TLS (its close alert is
  // read if it sent one; none is sent back). False when the connection ended meanwhile.
  bool stopTls();

 private:
  Socket socket_;
  SSL* ssl_ = nullptr;
  std::uint64_t number_;
};

// The usbmux daemon on one accepted connection; hands it to lockdown or a started service
// after a successful connect request.
void serveDaemon(World& world, SocketConnection& connection, Log& log);

// Lockdown on a connection the daemon handed over.
void serveLockdown(PhoneSetup& setup, SocketConnection& connection, Log& log);

// Lockdown's answers to Pair, ValidatePair and Unpair, filled into `reply`: Pair checks the
// certificates it is given against the phone's own key and their root, then plays the prompt.
void answerPairing(PhoneSetup& setup, std::string_view kind, const plist::Dict& request, plist::Dict& reply);

}  // namespace phonesim
