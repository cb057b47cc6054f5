/*
 * Makes a new pair record for a phone whose RSA public key is known. It checks that key, generates
 * a root key and a host key, issues a self-signed authority certificate, and uses it to sign a
 * host certificate and a certificate for the phone's key. makePairRecord writes them all out as
 * PEM text along with a random host id. publicPart holds what the phone may see, and wholeRecord
 * adds the two private keys, the escrow bag and the Wi-Fi address as XML property-list bytes.
 * NewPairRecord's destructor wipes the private-key texts.
 */
#include "device/pair_record.h"

#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>

#include "device/link/openssl.h"
#include "plist/plist.h"

namespace device {
namespace {

using openssl::Owned;

// The phone's key as OpenSSL reads it: either PEM form of an RSA public key, nothing else.
Owned<EVP_PKEY> phoneKey(std::string_view pem) {
  // Empty or overlong input is refused before any decoding starts.
  if (pem.empty() || pem.size() > kLongestDevicePublicKey) return nullptr;
  EVP_PKEY* key = nullptr;
  OSSL_DECODER_CTX* decoder =
      OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
  if (!decoder) return nullptr;
  auto data = reinterpret_cast<const unsigned char*>(pem.data());
  std::size_t left = pem.size();
  const bool decoded = OSSL_DECODER_from_data(decoder, &data, &left) == 1;
  OSSL_DECODER_CTX_free(decoder);
  // The key is owned even when decoding failed part-way. The error queue is cleared so a failed
  // parse leaves nothing behind for a later openssl::failure to report.
  Owned<EVP_PKEY> owned(key);
  ERR_clear_error();
  if (!decoded || !owned || EVP_PKEY_get_base_id(owned.get()) != EVP_PKEY_RSA) return nullptr;
  const int bits = EVP_PKEY_get_bits(owned.get());
  // Inclusive range: a 2048-bit key passes, a 512-bit key is refused.
  if (bits < 1024 || bits > 8192) return nullptr;
  return owned;
}

std::string pemOf(BIO* bio) {
  char* data = nullptr;
  // An empty or unwritten BIO gives an empty string, which makePairRecord treats as a failure.
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string certificatePem(X509* certificate) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return {};
  return pemOf(out.get());
}

// Written as pair records hold RSA keys ("BEGIN RSA PRIVATE KEY"). The memory BIO's copy is
// wiped before it is freed.
std::string keyPem(EVP_PKEY* key) {
  Owned<BIO> out(BIO_new(BIO_s_secmem()));
  // Falls back to a plain memory BIO when the secure-heap one cannot be made.
  if (!out) out.reset(BIO_new(BIO_s_mem()));
  // Written without a cipher or passphrase, so the PEM text holds the key in the clear.
  if (!out || PEM_write_bio_PrivateKey_traditional(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  return pemOf(out.get());
}

bool extend(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // With the issuer in the context, "hash" and the other config values resolve against the right
  // certificates; for a self-issued certificate both are the same one.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores its own copy, so the local extension is freed whether or not the add
  // succeeded.
  X509_EXTENSION_free(extension);
  return added;
}

bool randomSerial(X509* certificate) {
  std::array<unsigned char, 8> serial{};
  if (RAND_bytes(serial.data(), static_cast<int>(serial.size())) != 1) return false;
  // Clearing the top bit keeps the big-endian number positive, and setting the low bit keeps it
  // non-zero; a first byte of 0x80 becomes 0x01.
  serial[0] = static_cast<unsigned char>((serial[0] & 0x7F) | 0x01);  // positive, never zero
  BIGNUM* number = BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr);
  const bool set = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return set;
}

// A certificate for `subject` issued by `issuer` (itself when null) and signed with its key.
Owned<X509> issue(EVP_PKEY* subject, X509* issuer, EVP_PKEY* issuerKey, bool authority) {
  Owned<X509> certificate(X509_new());
  if (!certificate) return nullptr;
  X509* raw = certificate.get();
  // With no issuer the certificate signs itself, so its issuer name and extension context come
  // from itself.
  X509* signer = issuer ? issuer : raw;
  const long validity = static_cast<long>(std::chrono::seconds(kPairValidity).count());
  // X.509 version value 2 is v3, which the extensions need. The && chain stops at the first step
  // that fails. Validity runs from now for kPairValidity, and the result is signed with SHA-256 by
  // the issuer's key.
  const bool made =
      X509_set_version(raw, 2) == 1 && randomSerial(raw) && X509_gmtime_adj(X509_getm_notBefore(raw), 0) &&
      X509_gmtime_adj(X509_getm_notAfter(raw), validity) && X509_set_pubkey(raw, subject) == 1 &&
      X509_set_issuer_name(raw, X509_get_subject_name(signer)) == 1 &&
      extend(raw, signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
      extend(raw, signer, NID_subject_key_identifier, "hash") &&
      extend(raw, signer, NID_key_usage,
             authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment") &&
      X509_sign(raw, issuerKey, EVP_sha256()) > 0;
  if (!made) return nullptr;
  return certificate;
}

plist::Data bytes(const std::string& text) { return plist::Data(text.begin(), text.end()); }

void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

}  // namespace

// Only the private keys are wiped; every other field is public.
NewPairRecord::~NewPairRecord() {
  wipe(RootPrivateKey);
  wipe(HostPrivateKey);
}

std::string randomUuid() {
  std::array<unsigned char, 16> uuid{};
  if (RAND_bytes(uuid.data(), static_cast<int>(uuid.size())) != 1) return {};
  // Sets the version-4 and variant bits of a random UUID.
  uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);
  uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping in upper-case hex. A failed
    // random draw returns empty, which makePairRecord rejects.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02X", uuid[i]);
    out += hex.data();
  }
  return out;
}

core::Expected<NewPairRecord> makePairRecord(std::string_view devicePublicKey, std::string systemBUID,
                                             std::string wifiAddress) {
  const Owned<EVP_PKEY> device = phoneKey(devicePublicKey);
  if (!device) return core::fail("the phone's public key is no usable RSA key");
  const Owned<EVP_PKEY> rootKey(EVP_RSA_gen(kPairKeyBits));
  const Owned<EVP_PKEY> hostKey(EVP_RSA_gen(kPairKeyBits));
  if (!rootKey || !hostKey) return core::fail(openssl::failure("key generation failed"));
  // The root comes first because both other certificates are signed with its key; without it they
  // are not attempted.
  const Owned<X509> root = issue(rootKey.get(), nullptr, rootKey.get(), true);
  const Owned<X509> host = root ? issue(hostKey.get(), root.get(), rootKey.get(), false) : nullptr;
  const Owned<X509> phone = root ? issue(device.get(), root.get(), rootKey.get(), false) : nullptr;
  if (!root || !host || !phone) return core::fail(openssl::failure("certificate generation failed"));

  NewPairRecord record;
  record.HostID = randomUuid();
  record.SystemBUID = std::move(systemBUID);
  record.RootCertificate = certificatePem(root.get());
  record.RootPrivateKey = keyPem(rootKey.get());
  record.HostCertificate = certificatePem(host.get());
  record.HostPrivateKey = keyPem(hostKey.get());
  record.DeviceCertificate = certificatePem(phone.get());
  record.WiFiMACAddress = std::move(wifiAddress);
  // Any empty text, from a failed random draw or a failed PEM write, fails the whole record.
  if (record.HostID.empty() || record.RootCertificate.empty() || record.RootPrivateKey.empty() ||
      record.HostCertificate.empty() || record.HostPrivateKey.empty() || record.DeviceCertificate.empty())
    return core::fail(openssl::failure("the pair record could not be written"));
  return record;
}

// The certificates and ids without any private key; pair.cpp sends this part in the pair request.
plist::Dict publicPart(const NewPairRecord& record) {
  return plist::Dict{{"DeviceCertificate", bytes(record.DeviceCertificate)},
                     {"HostCertificate", bytes(record.HostCertificate)},
                     {"RootCertificate", bytes(record.RootCertificate)},
                     {"HostID", record.HostID},
                     {"SystemBUID", record.SystemBUID}};
}

// Adds the private keys, escrow bag and Wi-Fi address, then returns the XML text as bytes, the
// form the daemon's save request carries.
plist::Data wholeRecord(const NewPairRecord& record) {
  plist::Dict whole = publicPart(record);
  whole["HostPrivateKey"] = bytes(record.HostPrivateKey);
  whole["RootPrivateKey"] = bytes(record.RootPrivateKey);
  whole["EscrowBag"] = record.EscrowBag;
  whole["WiFiMACAddress"] = record.WiFiMACAddress;
  return bytes(plist::toXml(plist::Value(std::move(whole))));
}

}  // namespace device
