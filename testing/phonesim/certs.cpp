// Pair-record certificates: a root, a host (the computer's TLS identity) and a device
// certificate (the phone's), all issued by the root, as a phone makes them when it pairs.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>

#include "device/link/openssl.h"
#include "phonesim/simulator.h"
#include "plist/plist.h"

namespace phonesim {
namespace {

using device::openssl::Owned;
using Key = Owned<EVP_PKEY>;
using Certificate = Owned<X509>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

struct Keys {
  Key root, host, device;
};

// Key generation is the slow part, so each kind is made once per run and shared by phones.
const Keys& keysFor(bool legacy) {
  static std::mutex mutex;
  static std::array<std::optional<Keys>, 2> made;
  std::lock_guard lock(mutex);
  auto& slot = made[legacy ? 1 : 0];
  if (!slot) {
    const auto generate = [legacy] {
      Key key(legacy ? EVP_RSA_gen(1024) : EVP_EC_gen("P-256"));
      check(key != nullptr, "key");
      return key;
    };
    slot = Keys{generate(), generate(), generate()};
  }
  return *slot;
}

std::string pem(X509* certificate) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  check(out && PEM_write_bio_X509(out.get(), certificate) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string pem(EVP_PKEY* key) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  check(out && PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

void extend(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

Certificate issue(const char* commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                  bool legacy) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "X509_new");
  X509* raw = certificate.get();
  X509_set_version(raw, 2);
  std::array<unsigned char, 8> serial{};
  RAND_bytes(serial.data(), static_cast<int>(serial.size()));
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(raw));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(raw), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(raw), 10L * 365 * 24 * 3600);
  X509_set_pubkey(raw, subjectKey);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(raw), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(raw, X509_get_subject_name(issuer ? issuer : raw));
  extend(raw, issuer ? issuer : raw, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  extend(raw, issuer ? issuer : raw, NID_subject_key_identifier, "hash");
  check(X509_sign(raw, issuerKey, legacy ? EVP_sha1() : EVP_sha256()) > 0, "signature");
  return certificate;
}

}  // namespace

std::string randomUuid() {
  std::array<unsigned char, 16> bytes{};
  RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    out += hex;
  }
  return out;
}

PairMaterial makePairMaterial(bool legacy) {
  const Keys& keys = keysFor(legacy);
  Certificate root = issue("Root", keys.root.get(), nullptr, keys.root.get(), true, legacy);
  Certificate host = issue("Host", keys.host.get(), root.get(), keys.root.get(), false, legacy);
  Certificate device = issue("Device", keys.device.get(), root.get(), keys.root.get(), false, legacy);
  PairMaterial material;
  material.hostID = randomUuid();
  material.systemBUID = randomUuid();
  material.rootCertificate = pem(root.get());
  material.rootKey = pem(keys.root.get());
  material.hostCertificate = pem(host.get());
  material.hostKey = pem(keys.host.get());
  material.deviceCertificate = pem(device.get());
  material.deviceKey = pem(keys.device.get());
  return material;
}

plist::Data pairRecordData(const PairMaterial& material) {
  const auto bytes = [](const std::string& text) { return plist::Data(text.begin(), text.end()); };
  const plist::Dict record{
      {"HostID", material.hostID},
      {"SystemBUID", material.systemBUID},
      {"HostCertificate", bytes(material.hostCertificate)},
      {"HostPrivateKey", bytes(material.hostKey)},
      {"DeviceCertificate", bytes(material.deviceCertificate)},
      {"EscrowBag", bytes("escrow")},
      {"WiFiMACAddress", "a4:83:e7:00:00:01"},
      {"RootCertificate", bytes(material.rootCertificate)},
      {"RootPrivateKey", bytes(material.rootKey)},
  };
  const std::string xml = plist::toXml(plist::Value(record));
  return plist::Data(xml.begin(), xml.end());
}

}  // namespace phonesim
