// Lockdown's pairing requests as a phone answers them. Pair: the device certificate must carry
// the phone's own public key and, like the host certificate, be signed by the root certificate
// it comes with; then the trust prompt decides. The phone trusts one computer at a time: the
// last one it accepted.
#include <openssl/pem.h>
#include <openssl/x509.h>


#include "device/link/fields.h"
#include "device/link/openssl.h"
#include "phonesim/simulator.h"

namespace phonesim {
namespace {

using device::openssl::Owned;

using device::dictField;
using device::textField;

std::string pemMember(const plist::Dict& dict, std::string_view key) {
  const plist::Data* data = device::dataField(dict, key);
  return data ? std::string(device::textOf(*data)) : std::string();
}

Owned<EVP_PKEY> privateKeyOf(const std::string& pem) {
  auto text = device::openssl::memoryOf(pem);
  return Owned<EVP_PKEY>(text ? PEM_read_bio_PrivateKey(text.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The pair the request offers, when its certificates hold together for this phone.
std::optional<PairMaterial> offered(const PhoneSetup& setup, const plist::Dict& request) {
  const plist::Dict* record = dictField(request, "PairRecord");
  if (!record) return std::nullopt;
  PairMaterial pair;
  pair.hostID = textField(*record, "HostID");
  pair.systemBUID = textField(*record, "SystemBUID");
  pair.rootCertificate = pemMember(*record, "RootCertificate");
  pair.hostCertificate = pemMember(*record, "HostCertificate");
  pair.deviceCertificate = pemMember(*record, "DeviceCertificate");
  pair.deviceKey = setup.deviceKey;
  const auto root = certificateOf(pair.rootCertificate);
  const auto host = certificateOf(pair.hostCertificate);
  const auto device = certificateOf(pair.deviceCertificate);
  const auto own = privateKeyOf(setup.deviceKey);
  ERR_clear_error();
  if (pair.hostID.empty() || !root || !host || !device || !own) return std::nullopt;
  EVP_PKEY* rootKey = X509_get0_pubkey(root.get());
  EVP_PKEY* deviceKey = X509_get0_pubkey(device.get());
  const bool holds = rootKey && deviceKey && EVP_PKEY_eq(deviceKey, own.get()) == 1 &&
                     X509_verify(device.get(), rootKey) == 1 && X509_verify(host.get(), rootKey) == 1;
  ERR_clear_error();
  if (!holds) return std::nullopt;
  return pair;
}

// The prompt's answer to one more ask; an empty text means accepted.
std::string promptAnswer(TrustPrompt& prompt) {
  const auto now = std::chrono::steady_clock::now();
  if (!prompt.firstAsk) prompt.firstAsk = now;
  if (now < *prompt.firstAsk + prompt.lockedFor) return "PasswordProtected";
  if (prompt.deny) return "UserDeniedPairing";
  if (prompt.acceptAfter < 0 || prompt.pendingSent < prompt.acceptAfter) {
    ++prompt.pendingSent;
    return "PairingDialogResponsePending";
  }
  // Answered: the next computer that asks sees the prompt afresh.
  prompt.firstAsk.reset();
  prompt.pendingSent = 0;
  return {};
}

void pair(PhoneSetup& setup, const plist::Dict& request, plist::Dict& reply) {
  auto material = offered(setup, request);
  if (!material) {
    reply["Error"] = "InvalidPairRecord";
    return;
  }
  std::lock_guard lock(setup.trustMutex);
  if (const std::string refusal = promptAnswer(setup.prompt); !refusal.empty()) {
    reply["Error"] = refusal;
    return;
  }
  auto tls = serverContext(*material, setup.tlsVersion);
  setup.trust = std::make_shared<const PhoneSetup::Trust>(PhoneSetup::Trust{std::move(*material), std::move(tls)});
  const std::string bag = "escrow bag for " + setup.trust->pair.hostID;
  reply["EscrowBag"] = plist::Data(bag.begin(), bag.end());
}

}  // namespace

void answerPairing(PhoneSetup& setup, std::string_view kind, const plist::Dict& request, plist::Dict& reply) {
  if (kind == "Pair") return pair(setup, request, reply);
  // ValidatePair and Unpair name the computer by the HostID of the record they carry.
  const plist::Dict* record = dictField(request, "PairRecord");
  const std::string hostID = record ? textField(*record, "HostID") : std::string();
  std::lock_guard lock(setup.trustMutex);
  if (!setup.trust || hostID.empty() || hostID != setup.trust->pair.hostID) {
    reply["Error"] = "InvalidHostID";
    return;
  }
  if (kind == "Unpair") setup.trust.reset();
}

}  // namespace phonesim
