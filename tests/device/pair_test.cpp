// Pair and Unpair in this process against the phone simulator, whose phone checks the
// certificates it is given and plays its configured trust prompt.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "device/device.h"
#include "device/link/fields.h"
#include "device/link/openssl.h"
#include "device/pair.h"
#include "log_view.h"
#include "phonesim/harness/harness.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Serial of the one simulated phone in these tests; every daemon request and every Pair, Unpair
// and Info call names it.
constexpr const char* kSerial = "NEW-PHONE";
// Timing passed to Pair where the phone answers within a few asks; the refusal cases use a
// one-second variant so phones that never answer end their test quickly.
const device::PairTiming kQuick{3s, 100ms};

// Starts from the simulator's trusted phone but marks it unpaired, so Pair has to go through the
// trust prompt. WiFiAddress comes back later as the record's WiFiMACAddress. The prompt object
// drives the phone: acceptAfter, deny, lockedForMs, or an empty object, which the refusal cases
// treat as never answering.
json newPhone(json prompt) {
  json phone = phonesim::trustedPhone(kSerial);
  phone["paired"] = false;
  phone["values"]["WiFiAddress"] = "a4:83:e7:11:22:33";
  phone["trustPrompt"] = std::move(prompt);
  return phone;
}

// The steps "pair" reported while it waited, and the name it gave.
struct Waits {
  // Every progress step in arrival order, so tests can count prompts and check which kind came
  // first and last.
  std::vector<std::string> seen;
  // Only the text of the most recent event survives, because each callback overwrites it.
  std::string name;
  // The callback captures this, so the Waits object must outlive the Pair call that receives the
  // channel.
  device::Channel progress() {
    device::Channel channel;
    channel.progress = [this](const core::Progress& event) {
      seen.push_back(event.step);
      name = event.text;
    };
    return channel;
  }
};

// String copies of the two step names, so a vector of them compares directly against Waits::seen.
const std::string kPrompt(device::kPairPrompt), kLocked(device::kPairLocked);

// The whole record the daemon keeps for the phone, or nothing.
std::optional<plist::Dict> savedRecord(const device::Daemon& daemon) {
  // Reads the record straight from the daemon. A failure at any stage gives nullopt, which the
  // tests read as "nothing saved": no answer, an answer that is not a dictionary, no
  // PairRecordData, or data that is not itself a dictionary.
  const auto answer = device::daemonExchange(daemon, device::usbmux::pairRecordRequest(kSerial));
  if (!answer) return std::nullopt;
  const auto dict = device::decodeDict(*answer);
  const plist::Data* data = dict ? device::dataField(*dict, "PairRecordData") : nullptr;
  return data ? device::decodeDict(*data) : std::nullopt;
}

// Gives an empty string when the key is absent, so a later find or PEM parse fails as an assertion
// instead of dereferencing null.
std::string pemOf(const plist::Dict& record, std::string_view key) {
  const plist::Data* data = device::dataField(record, key);
  return data ? std::string(device::textOf(*data)) : std::string();
}

// Parses one PEM certificate through an in-memory BIO. When parsing fails the Owned is empty, so
// an empty or broken PEM fails the caller's ASSERT_TRUE.
device::openssl::Owned<X509> certificate(const std::string& pem) {
  auto text = device::openssl::memoryOf(pem);
  return device::openssl::Owned<X509>(PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr));
}

// Collects every Pair request in the lockdown log (direction "in", the frames default) as dumped
// text, so repeated requests can be compared byte for byte.
std::vector<std::string> pairAsks(const phonesim::Simulator& sim) {
  std::vector<std::string> out;
  for (const auto& frame : devicetest::frames(sim.log(), "lockdown"))
    if (devicetest::kind(frame) == "Pair") out.push_back(frame["plist"].dump());
  return out;
}

TEST(Pair, AcceptedAfterTwoPendingAnswersSavesAWholeRecordThatOpensSessions) {
  phonesim::Simulator sim(phonesim::configWith({newPhone({{"acceptAfter", 2}})}));
  const device::Daemon daemon{sim.address()};
  // The phone starts unpaired, so Info must fail with NotPaired rather than a sentence.
  const auto before = device::Info(daemon, kSerial);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().kind, core::ErrorKind::NotPaired);

  Waits waits;
  // With acceptAfter 2 the phone answers "pending" twice and accepts on the third ask. That gives
  // two prompt steps here and three Pair requests below.
  const auto paired = device::Pair(daemon, kSerial, waits.progress(), kQuick);
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ(waits.seen, (std::vector<std::string>{kPrompt, kPrompt}));
  // The last progress text names the phone; Info reports the same name after pairing.
  EXPECT_EQ(waits.name, "iPhone Анны");

  // The same request each time the phone is asked.
  const auto asks = pairAsks(sim);
  // Three asks: two pending answers plus the accepting one.
  ASSERT_EQ(asks.size(), 3u);
  EXPECT_EQ(asks[1], asks[0]);
  EXPECT_EQ(asks[2], asks[0]);
  const json ask = json::parse(asks[0]);
  EXPECT_EQ(ask["ProtocolVersion"], "2");
  EXPECT_EQ(ask["PairingOptions"], (json{{"ExtendedPairingErrors", true}}));
  const std::string hostID = ask["PairRecord"]["HostID"];
  // HostID must be an upper-case version-4 UUID: a "4" opens the third group, and the fourth group
  // starts with 8, 9, A or B.
  EXPECT_TRUE(std::regex_match(hostID, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << hostID;
  // Private keys stay on the computer; the phone only ever sees the public parts of the record.
  for (const char* secret : {"HostPrivateKey", "RootPrivateKey"}) EXPECT_FALSE(ask["PairRecord"].contains(secret));

  // The daemon's copy holds the same HostID that was sent, the phone's WiFi address, and an escrow
  // bag that the simulator derives from the host ID.
  const auto record = savedRecord(daemon);
  ASSERT_TRUE(record);
  EXPECT_EQ(device::textField(*record, "HostID"), hostID);
  EXPECT_EQ(device::textField(*record, "WiFiMACAddress"), "a4:83:e7:11:22:33");
  EXPECT_FALSE(device::textField(*record, "SystemBUID").empty());
  const plist::Data* bag = device::dataField(*record, "EscrowBag");
  ASSERT_TRUE(bag);
  EXPECT_EQ(device::textOf(*bag), "escrow bag for " + hostID);
  // Both private keys are stored as PEM in the daemon's record.
  for (const char* key : {"HostPrivateKey", "RootPrivateKey"})
    EXPECT_NE(pemOf(*record, key).find("PRIVATE KEY"), std::string::npos) << key;

  // X.509 v3, SHA-256, ten years, every certificate issued by the root.
  const auto root = certificate(pemOf(*record, "RootCertificate"));
  ASSERT_TRUE(root);
  for (const char* key : {"RootCertificate", "HostCertificate", "DeviceCertificate"}) {
    const auto issued = certificate(pemOf(*record, key));
    ASSERT_TRUE(issued) << key;
    // X509_get_version counts from zero, so 2 means version 3.
    EXPECT_EQ(X509_get_version(issued.get()), 2) << key;
    EXPECT_EQ(X509_get_signature_nid(issued.get()), NID_sha256WithRSAEncryption) << key;
    // A result of 1 means the signature checks against the root's public key. The root is in the
    // loop, so it must be self-signed.
    EXPECT_EQ(X509_verify(issued.get(), X509_get0_pubkey(root.get())), 1) << key;
    int days = 0, seconds = 0;
    // ASN1_TIME_diff splits the validity span into days and leftover seconds; only the day count
    // is checked, and 3650 is ten 365-day years.
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(issued.get()), X509_get0_notAfter(issued.get())), 1);
    EXPECT_EQ(days, 3650) << key;
  }

  // The newly saved record has to open a session; Details[0] is the phone's name.
  const auto info = device::Info(daemon, kSerial);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->Details[0].Value, "iPhone Анны");

  // A phone whose record works is not asked again.
  Waits again;
  // A record that already works skips the prompt: no progress events, and the Pair request count
  // stays at three.
  EXPECT_TRUE(device::Pair(daemon, kSerial, again.progress(), kQuick));
  EXPECT_TRUE(again.seen.empty());
  EXPECT_EQ(pairAsks(sim).size(), 3u);
}

TEST(Pair, LockedThenUnlockedGoesOnByItself) {
  // Locked for 700 ms, then one pending answer, then acceptance.
  phonesim::Simulator sim(phonesim::configWith({newPhone({{"lockedForMs", 700}, {"acceptAfter", 1}})}));
  const device::Daemon daemon{sim.address()};
  Waits waits;
  const auto paired = device::Pair(daemon, kSerial, waits.progress(), kQuick);
  ASSERT_TRUE(paired) << paired.error().message;
  // This only guarantees that several waits happened before the phone unlocked and prompted; the
  // locked steps come first and the prompt step comes last.
  ASSERT_GE(waits.seen.size(), 3u);
  EXPECT_EQ(waits.seen.front(), kLocked);
  EXPECT_EQ(waits.seen.back(), kPrompt);
  EXPECT_TRUE(device::Info(daemon, kSerial));
}

// Every way a pairing ends without trust leaves the daemon without a record.
TEST(Pair, RefusalsGiveTheirSentenceAndSaveNothing) {
  // A device public key that cannot be parsed; this case expects zero Pair asks, so the key is
  // checked before any request reaches the phone.
  json badKey = newPhone({{"acceptAfter", 0}});
  badKey["values"]["DevicePublicKey"] = {{"$text", "-----BEGIN RSA PUBLIC KEY-----\nnot a key\n-----END RSA PUBLIC KEY-----\n"}};
  json unknown = newPhone({{"acceptAfter", 0}});
  // The phone answers Pair with an error name that has no sentence of its own, which falls back to
  // the general refusal message.
  unknown["faults"] = {{"errors", {{"Pair", "MCProfileInstallationRequired"}}}};
  json noSave = newPhone({{"acceptAfter", 0}});
  // The phone accepts, but the daemon answers SavePairRecord with result 1, so the failure comes
  // only after trust was granted.
  noSave["faults"] = {{"daemonResults", {{"SavePairRecord", 1}}}};
  const struct {
    const char* name;
    json phone;
    std::string error;
    int asks;  // how often the phone was asked; -1: as often as the time allowed
  } cases[] = {
      {"denied", newPhone({{"deny", true}}),
       "На iPhone выбрано «Не доверять». Отключите и снова подключите кабель, чтобы запрос появился снова.", 1},
      {"never answered", newPhone(json::object()), "iPhone не ответил на запрос доверия.", -1},
      {"locked throughout", newPhone({{"lockedForMs", 600000}}),
       "Разблокируйте iPhone «iPhone Анны», чтобы он показал запрос доверия.", -1},
      {"bad public key", badKey,
       "iPhone «iPhone Анны» передал ключ, с которым нельзя подтвердить доверие. Отключите и снова подключите кабель.", 0},
      {"unknown refusal", unknown, "iPhone «iPhone Анны» не принял запрос доверия.", 1},
      {"daemon refuses to save", noSave,
       "Служба подключения Apple не сохранила доверие iPhone. Перезапустите компьютер и повторите.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phonesim::Simulator sim(phonesim::configWith({c.phone}));
    const device::Daemon daemon{sim.address()};
    // One second is enough time for the never-answering and locked phones to be asked more than
    // three times.
    const auto paired = device::Pair(daemon, kSerial, {}, device::PairTiming{1s, 100ms});
    ASSERT_FALSE(paired);
    EXPECT_EQ(paired.error().message, c.error);
    // For -1 cases the check is only that polling went on past three asks.
    if (c.asks >= 0) EXPECT_EQ(pairAsks(sim).size(), static_cast<std::size_t>(c.asks));
    else EXPECT_GT(pairAsks(sim).size(), 3u);
    // Every failed ending leaves the daemon without a record.
    EXPECT_FALSE(savedRecord(daemon));
  }
}

TEST(Unpair, BothSidesForgetAndAPhoneWithoutARecordHasNothingToForget) {
  // Already paired, so a record exists before Unpair.
  phonesim::Simulator sim(phonesim::configWith({phonesim::trustedPhone(kSerial)}));
  const device::Daemon daemon{sim.address()};
  ASSERT_TRUE(device::Info(daemon, kSerial));
  const auto before = savedRecord(daemon);
  ASSERT_TRUE(before);

  // Unpair must remove the daemon's record and make Info fail with NotPaired again.
  const auto forgotten = device::Unpair(daemon, kSerial);
  ASSERT_TRUE(forgotten) << forgotten.error().message;
  EXPECT_FALSE(savedRecord(daemon));
  const auto info = device::Info(daemon, kSerial);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind, core::ErrorKind::NotPaired);

  const auto unpairs = devicetest::frames(sim.log(), "lockdown");
  const auto unpair = std::find_if(unpairs.begin(), unpairs.end(), [](const json& f) { return devicetest::kind(f) == "Unpair"; });
  ASSERT_NE(unpair, unpairs.end());
  // The Unpair request carries the HostID of the record that existed beforehand, and the log's tls
  // flag shows it went over the session's TLS.
  EXPECT_EQ((*unpair)["plist"]["PairRecord"]["HostID"], device::textField(*before, "HostID"));
  EXPECT_TRUE((*unpair)["tls"].get<bool>());  // inside the session

  // A second Unpair with no record left still succeeds.
  EXPECT_TRUE(device::Unpair(daemon, kSerial));
}

// A phone that refuses the stored record and keeps talking still answers its public values;
// the record is not taken for a working one.
TEST(Pair, AStoredRecordThePhoneRefusesIsNotTakenForTrust) {
  json forgot = phonesim::trustedPhone(kSerial);
  // The phone rejects the stored record's session but keeps answering public values, which must
  // not count as working trust.
  forgot["forgotComputer"] = true;
  phonesim::Simulator sim(phonesim::configWith({forgot}));
  const device::Daemon daemon{sim.address()};
  // Pair neither starts a new pairing nor deletes the record; it returns the "forget this
  // computer" sentence.
  const auto paired = device::Pair(daemon, kSerial, {}, kQuick);
  ASSERT_FALSE(paired);
  EXPECT_EQ(paired.error().message, "Сохранённое доверие iPhone не подошло. Нажмите «Забыть этот компьютер» на "
                                    "вкладке «Устройство» и подключите iPhone снова.");
  EXPECT_TRUE(savedRecord(daemon));  // forgetting stays the person's choice
}

TEST(Unpair, APhoneThatNoLongerKnowsTheComputerStillLosesTheRecordButSaysSo) {
  json stale = phonesim::trustedPhone(kSerial);
  // StartSession fails with InvalidHostID, so the record exists but no session opens.
  stale["faults"] = {{"errors", {{"StartSession", "InvalidHostID"}}}};
  phonesim::Simulator sim(phonesim::configWith({stale}));
  const device::Daemon daemon{sim.address()};
  // Because a record exists, Apps reports a Sentence error rather than NotPaired, which would
  // offer pairing.
  const auto apps = device::Apps(daemon, kSerial);
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error().kind, core::ErrorKind::Sentence);  // a record exists: no pairing offered
  const auto paired = device::Pair(daemon, kSerial, {}, kQuick);
  ASSERT_FALSE(paired);
  EXPECT_EQ(paired.error().message, "Сохранённое доверие iPhone не подошло. Нажмите «Забыть этот компьютер» на "
                                    "вкладке «Устройство» и подключите iPhone снова.");

  // The phone cannot confirm over a session, so Unpair fails with its own sentence; the daemon's
  // record is removed all the same.
  const auto forgotten = device::Unpair(daemon, kSerial);
  ASSERT_FALSE(forgotten);
  EXPECT_EQ(forgotten.error().message, "Компьютер забыл iPhone, но iPhone не подтвердил, что забыл этот компьютер.");
  EXPECT_FALSE(savedRecord(daemon));
}

}  // namespace
