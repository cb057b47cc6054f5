// Pair-record certificates: a root, a host (the computer's TLS identity) and a device
// certificate (the phone's), all issued by the root, as a phone makes them when it pairs.
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

#include "device/link/openssl.h"
#include "phonesim/simulator.h"
#include "plist/plist.h"

namespace phonesim {
namespace {

using device::openssl::Owned;
using Key = Owned<EVP_PKEY>;
using Certificate = Owned<X509>;

// Every generation step reports failure as a runtime_error naming the step.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

// One key for each certificate of a pair record.
struct Keys {
  Key root, host, device;
};

struct KindFacts {
  const char* name;
  int type;  // EVP_PKEY_RSA or EVP_PKEY_EC
  int bits;
};

// Rsa2048 falls through to the default, RSA-2048; the names also build the cache file names and
// are what pairKeysNamed matches.
KindFacts factsOf(PairKeys kind) {
  switch (kind) {
    case PairKeys::Rsa1024: return {"RSA-1024", EVP_PKEY_RSA, 1024};
    case PairKeys::EcP256: return {"EC-P256", EVP_PKEY_EC, 256};
    case PairKeys::Rsa2048: break;
  }
  return {"RSA-2048", EVP_PKEY_RSA, 2048};
}

Key generate(PairKeys kind) {
  const KindFacts facts = factsOf(kind);
  // EC keys use the P-256 curve; RSA keys take the kind's bit count.
  Key key(facts.type == EVP_PKEY_EC ? EVP_EC_gen("P-256") : EVP_RSA_gen(static_cast<unsigned>(facts.bits)));
  check(key != nullptr, "key");
  return key;
}

}  // namespace

// RSA keys are written as real pair records hold them ("BEGIN RSA PRIVATE KEY"), others as PKCS#8.
std::string privateKeyPem(EVP_PKEY* key) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  const bool traditional = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
  check(out != nullptr, "PEM");
  const int written = traditional
                          ? PEM_write_bio_PrivateKey_traditional(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                          : PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  check(written == 1, "PEM");
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, so the text is copied into a string before the BIO
  // is freed.
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string publicKeyPem(EVP_PKEY* key) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  // Phones give RSA keys as PKCS#1 ("BEGIN RSA PUBLIC KEY"); other kinds have no such form.
  const char* structure = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? "type-specific" : "SubjectPublicKeyInfo";
  // If the context can't be made for this key, written stays false and check throws.
  OSSL_ENCODER_CTX* encoder = OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", structure, nullptr);
  const bool written = out && encoder && OSSL_ENCODER_to_bio(encoder, out.get()) == 1;
  OSSL_ENCODER_CTX_free(encoder);
  check(written, "public key");
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

namespace {

// Making three RSA-2048 keys takes about a second, and every test starts a simulator of its own,
// so the keys of each kind are kept in the temporary folder and reused by later runs. They only
// ever secure connections between a test and this simulator.
std::filesystem::path cacheFile(PairKeys kind) {
  std::error_code error;
  // Without a temporary folder the path is empty, and both reading and writing the cache are
  // skipped.
  const auto folder = std::filesystem::temp_directory_path(error);
  if (error) return {};
  // One file per kind, such as "phonesim-pair-keys-EC-P256.pem".
  return folder / (std::string("phonesim-pair-keys-") + factsOf(kind).name + ".pem");
}

std::optional<Keys> readCached(PairKeys kind) {
  const auto path = cacheFile(kind);
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto bio = device::openssl::memoryOf(text);
  if (!bio) return std::nullopt;
  const KindFacts facts = factsOf(kind);
  std::array<Key, 3> keys;
  // Reads the root, host and device keys in the order writeCache writes them; a missing key, or
  // one of another type or size, discards the whole file and new keys are made.
  for (Key& key : keys) {
    key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != facts.type || EVP_PKEY_get_bits(key.get()) != facts.bits) {
      // Clears OpenSSL's error queue so the failed read doesn't show up in the error report of a
      // later, unrelated call.
      ERR_clear_error();
      return std::nullopt;
    }
  }
  return Keys{std::move(keys[0]), std::move(keys[1]), std::move(keys[2])};
}

// Written under a name of its own and then renamed, so simulators starting side by side never
// read half a file.
void writeCache(PairKeys kind, const Keys& keys) {
  const auto path = cacheFile(kind);
  if (path.empty()) return;
  auto partial = path;
  // A random suffix keeps each simulator's partial file apart from the others.
  partial += "." + randomUuid();
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << privateKeyPem(keys.root.get()) << privateKeyPem(keys.host.get()) << privateKeyPem(keys.device.get());
    if (!out) return;
  }
  std::error_code error;
  // If the rename fails, the partial file is removed and the cache stays absent; the keys are
  // still used in this process.
  std::filesystem::rename(partial, path, error);
  if (error) std::filesystem::remove(partial, error);
}

// A process-wide memo per kind: the first call reads the cache or makes and saves three keys, all
// under the lock, so other callers wait instead of making keys too. The returned reference stays
// valid because map entries never move.
const Keys& keysFor(PairKeys kind) {
  static std::mutex mutex;
  static std::map<PairKeys, Keys> made;
  std::lock_guard lock(mutex);
  if (const auto found = made.find(kind); found != made.end()) return found->second;
  auto keys = readCached(kind);
  if (!keys) {
    keys = Keys{generate(kind), generate(kind), generate(kind)};
    writeCache(kind, *keys);
  }
  return made.emplace(kind, std::move(*keys)).first->second;
}

std::string pem(X509* certificate) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  check(out && PEM_write_bio_X509(out.get(), certificate) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}


// The issuer is set in the context so extensions that refer to it can be built; the subject's
// public key must already be set, because "hash" derives the key identifier from it.
void extend(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A null issuer makes a self-signed certificate. The key, names and extensions are all set before
// signing, because the signature covers them.
Certificate issue(const char* commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                  const EVP_MD* digest) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "X509_new");
  X509* raw = certificate.get();
  // The value is counted from zero, so 2 means an X.509 version 3 certificate, which extensions
  // need.
  X509_set_version(raw, 2);
  std::array<unsigned char, 8> serial{};
  RAND_bytes(serial.data(), static_cast<int>(serial.size()));
  // Clearing the top bit keeps the random serial positive when read as an integer.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(raw));
  BN_free(number);
  // Valid from a day ago for ten years, so small clock differences don't reject a fresh
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(raw), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(raw), 10L * 365 * 24 * 3600);
  X509_set_pubkey(raw, subjectKey);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(raw), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // The issuer name is copied from the issuer's subject, or from the certificate's own subject for
  // the root.
  X509_set_issuer_name(raw, X509_get_subject_name(issuer ? issuer : raw));
  extend(raw, issuer ? issuer : raw, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  extend(raw, issuer ? issuer : raw, NID_subject_key_identifier, "hash");
  check(X509_sign(raw, issuerKey, digest) > 0, "signature");
  return certificate;
}

}  // namespace

// Unknown names give nullopt.
std::optional<PairKeys> pairKeysNamed(std::string_view name) {
  for (const PairKeys kind : {PairKeys::Rsa2048, PairKeys::Rsa1024, PairKeys::EcP256})
    if (name == factsOf(kind).name) return kind;
  return std::nullopt;
}

// Keys are reused from keysFor, but each call issues new certificates with new random serials and
// a new host ID.
PairMaterial makePairMaterial(PairKeys kind, const std::string& systemBUID) {
  const Keys& keys = keysFor(kind);
  // Older phones made their records with SHA-1 signatures over 1024-bit keys.
  const EVP_MD* digest = kind == PairKeys::Rsa1024 ? EVP_sha1() : EVP_sha256();
  // The root signs itself; the host and device certificates are both signed with the root key.
  Certificate root = issue("Root", keys.root.get(), nullptr, keys.root.get(), true, digest);
  Certificate host = issue("Host", keys.host.get(), root.get(), keys.root.get(), false, digest);
  Certificate device = issue("Device", keys.device.get(), root.get(), keys.root.get(), false, digest);
  PairMaterial material;
  material.hostID = randomUuid();
  material.systemBUID = systemBUID;
  material.rootCertificate = pem(root.get());
  material.rootKey = privateKeyPem(keys.root.get());
  material.hostCertificate = pem(host.get());
  material.hostKey = privateKeyPem(keys.host.get());
  material.deviceCertificate = pem(device.get());
  material.deviceKey = privateKeyPem(keys.device.get());
  return material;
}

plist::Data pairRecordData(const PairMaterial& material) {
  const auto bytes = [](const std::string& text) { return plist::Data(text.begin(), text.end()); };
  // Certificates and keys are stored as the bytes of their PEM text; the escrow bag and Wi-Fi
  // address are fixed values.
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
  // The whole record becomes an XML property list, returned as bytes.
  const std::string xml = plist::toXml(plist::Value(record));
  return plist::Data(xml.begin(), xml.end());
}

}  // namespace phonesim
