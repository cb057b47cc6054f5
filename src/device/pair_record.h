// A new pair record, made by this computer for a phone it pairs with: a root certificate
// authority, the computer's TLS identity (host certificate and key) and a certificate for the
// phone's own public key, all issued by the root.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/error.h"
#include "plist/value.h"

namespace device {

// RSA-2048 keys, X.509 v3 certificates signed with SHA-256, valid ten years from now.
inline constexpr int kPairKeyBits = 2048;
inline constexpr std::chrono::hours kPairValidity{24 * 3650};
// The phone's public key is a short PEM text; anything longer is no key of a phone.
inline constexpr std::size_t kLongestDevicePublicKey = 16384;

// The record's texts (certificates and keys in PEM). The private keys only ever leave it for
// the daemon. The record wipes its own copies when it goes; the copies in the request sent to
// the daemon are not wiped, as the command process ends right after saving.
struct NewPairRecord {
  std::string HostID;
  std::string SystemBUID;
  std::string RootCertificate, RootPrivateKey;
  std::string HostCertificate, HostPrivateKey;
  std::string DeviceCertificate;
  std::string WiFiMACAddress;
  plist::Data EscrowBag;

  NewPairRecord() = default;
  NewPairRecord(NewPairRecord&&) = default;
  NewPairRecord& operator=(NewPairRecord&&) = default;
  ~NewPairRecord();
};

// Makes the record for the phone whose RSA public key is `devicePublicKey` (PEM, PKCS#1 or
// SubjectPublicKeyInfo), with a new HostID. A key that is not a usable RSA key fails.
core::Expected<NewPairRecord> makePairRecord(std::string_view devicePublicKey, std::string systemBUID,
                                             std::string wifiAddress);

// What the phone gets in a Pair request: the three certificates, HostID and SystemBUID.
plist::Dict publicPart(const NewPairRecord& record);

// The whole record as the daemon keeps it (an XML property list), private keys and escrow bag
// included.
plist::Data wholeRecord(const NewPairRecord& record);

// A random (version 4) UUID in upper case.
std::string randomUuid();

}  // namespace device
