// The config file: {"systemBUID": "...", "phones": [...]}, one object per phone; the computer's
// SystemBUID is made up at start when not given. A phone's members (all but
// "serial" optional):
//   "serial"               the serial number (the phone's id and its pair record's id)
//   "connections"          ["USB"] by default; "Network" entries too, or objects
//                          {"type": "USB", "deviceId": 7}; ids otherwise count up from 1
//   "paired"               true: the daemon holds a pair record (false: untrusted phone)
//   "forgotComputer"       the daemon keeps its record but the phone no longer trusts it (as
//                          after resetting trust on the phone): sessions are refused
//   "trustPrompt"          what the phone's prompt does when a computer asks to pair:
//                          {"lockedForMs": n, "acceptAfter": n, "deny": true}; by default
//                          nobody ever answers it
//   "pairRecordKeys"       "RSA-2048" (the default, as current phones), "RSA-1024" (SHA-1
//                          signatures, as older phones) or "EC-P256"
//   "sessionTls", "serviceTls"   whether lockdown asks for TLS (true by default)
//   "omitSessionID"        lockdown starts sessions without giving their id
//   "tlsVersion"           "1.2" or "1.3" caps what the phone speaks
//   "values"               lockdown values without a domain
//   "domains"              {"com.apple.mobile.battery": {...}, ...}
//   "apps"                 installed applications, raw dictionaries (see plistFromJson);
//                          "ApplicationType" is "User" unless an entry says otherwise
//   "generatedApps"        n more applications made up at start-up
//   "appsPerAnswer"        applications in each listing answer (100)
//   "completeInLastAnswer" "Complete" rides on the last part instead of an answer of its own
//   "servicePorts"         {"service name": port} instead of ports counted up from 49200
//   "refuseServices"       service names lockdown will not start
//   "faults"               {"delayMs": {...}, "errors": {...}, "dropAfterFrames": {...},
//                           "refuseDomains": [...], "silentAfterQueries": n,
//                           "noComplete": true, "connectResult": n,
//                           "daemonResults": {"SavePairRecord": n, ...}}
#include <openssl/err.h>
#include <openssl/pem.h>

#include <stdexcept>

#include "device/link/openssl.h"
#include "phonesim/simulator.h"
#include "plist/plist.h"

namespace phonesim {
namespace {

Faults faultsFrom(const json& config) {
  Faults faults;
  if (!config.is_object()) return faults;
  const json delays = config.value("delayMs", json::object());
  for (const auto& [name, ms] : delays.items()) faults.delay[name] = std::chrono::milliseconds(ms.get<std::int64_t>());
  const json errors = config.value("errors", json::object());
  for (const auto& [name, text] : errors.items()) faults.error[name] = text.get<std::string>();
  const json drops = config.value("dropAfterFrames", json::object());
  for (const auto& [name, count] : drops.items()) faults.dropAfterFrames[name] = count.get<int>();
  faults.refuseDomains = config.value("refuseDomains", std::vector<std::string>{});
  if (config.contains("silentAfterQueries")) faults.silentAfterQueries = config["silentAfterQueries"].get<int>();
  faults.noComplete = config.value("noComplete", false);
  faults.connectResult = config.value("connectResult", std::int64_t{0});
  const json results = config.value("daemonResults", json::object());
  for (const auto& [name, number] : results.items()) faults.daemonResult[name] = number.get<std::int64_t>();
  return faults;
}

plist::Dict dictFrom(const json& config) {
  plist::Value value = plistFromJson(config);
  plist::Dict* dict = value.get<plist::Dict>();
  return dict ? std::move(*dict) : plist::Dict{};
}

// Made-up applications for listings too large to write out in a config.
plist::Dict generatedApp(int index) {
  const std::string number = std::to_string(index);
  const plist::Dict store{{"itemId", std::int64_t{1000000000} + index},
                          {"softwareVersionExternalIdentifier", std::int64_t{800000000} + index}};
  const std::string xml = plist::toXml(plist::Value(store));
  return plist::Dict{{"ApplicationType", "User"},
                     {"CFBundleIdentifier", "com.example.generated" + number},
                     {"CFBundleDisplayName", (index % 2 ? "Приложение " : "App ") + number},
                     {"CFBundleName", "App" + number},
                     {"CFBundleShortVersionString", "1." + std::to_string(index % 100)},
                     {"CFBundleVersion", number},
                     {"iTunesMetadata", plist::Data(xml.begin(), xml.end())}};
}

}  // namespace

std::shared_ptr<SSL_CTX> serverContext(const PairMaterial& pair, const std::string& version) {
  using device::openssl::memoryOf;
  using device::openssl::Owned;
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!context) throw std::runtime_error("TLS is unavailable");
  SSL_CTX* raw = context.get();
  // The legacy records' keys and signatures are below OpenSSL's default level.
  SSL_CTX_set_security_level(raw, 0);
  SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
  if (version == "1.2") SSL_CTX_set_max_proto_version(raw, TLS1_2_VERSION);
  if (version == "1.3") SSL_CTX_set_min_proto_version(raw, TLS1_3_VERSION);
  // Ask for the client's certificate; the connection compares it with the host certificate.
  SSL_CTX_set_verify(raw, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, [](int, X509_STORE_CTX*) { return 1; });
  const auto certificateText = memoryOf(pair.deviceCertificate);
  const auto keyText = memoryOf(pair.deviceKey);
  const Owned<X509> certificate(PEM_read_bio_X509(certificateText.get(), nullptr, nullptr, nullptr));
  const Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
  if (!certificate || !key || SSL_CTX_use_certificate(raw, certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(raw, key.get()) != 1)
    throw std::runtime_error("the device certificate is unusable");
  return context;
}

namespace {

plist::Dict appFrom(const json& config) {
  plist::Dict app = dictFrom(config);
  app.try_emplace("ApplicationType", "User");
  return app;
}

PairKeys pairKeysFrom(const json& config) {
  const std::string name = config.value("pairRecordKeys", std::string("RSA-2048"));
  const auto kind = pairKeysNamed(name);
  if (!kind) throw std::runtime_error("unknown pairRecordKeys " + name);
  return *kind;
}

std::unique_ptr<PhoneSetup> phoneFrom(const json& config, const std::string& systemBUID) {
  auto setup = std::make_unique<PhoneSetup>();
  Phone& phone = setup->phone;
  phone.serial = config.at("serial").get<std::string>();
  phone.config = config;
  phone.faults = faultsFrom(config.value("faults", json::object()));

  auto services = std::make_shared<ServiceRegistry>(builtinServices());
  for (const auto& name : config.value("refuseServices", std::vector<std::string>{})) services->remove(name);
  phone.setServices(std::move(services));

  const json apps = config.value("apps", json::array());
  for (const auto& app : apps) phone.apps.push_back(appFrom(app));
  const int generated = config.value("generatedApps", 0);
  for (int i = 0; i < generated; ++i) phone.apps.push_back(generatedApp(i));

  setup->sessionTls = config.value("sessionTls", true);
  setup->serviceTls = config.value("serviceTls", true);
  setup->omitSessionID = config.value("omitSessionID", false);
  setup->tlsVersion = config.value("tlsVersion", std::string());
  // Every phone has its key pair; a paired one also trusts the computer its record names.
  PairMaterial material = makePairMaterial(pairKeysFrom(config), systemBUID);
  setup->deviceKey = material.deviceKey;
  {
    const auto keyText = device::openssl::memoryOf(material.deviceKey);
    const device::openssl::Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr));
    if (!key) throw std::runtime_error("the device key is unusable");
    setup->devicePublicKey = publicKeyPem(key.get());
  }
  const json prompt = config.value("trustPrompt", json::object());
  setup->prompt.lockedFor = std::chrono::milliseconds(prompt.value("lockedForMs", std::int64_t{0}));
  setup->prompt.acceptAfter = prompt.value("acceptAfter", -1);
  setup->prompt.deny = prompt.value("deny", false);
  if (config.value("paired", true)) {
    auto tls = serverContext(material, setup->tlsVersion);
    setup->trust = std::make_shared<const PhoneSetup::Trust>(PhoneSetup::Trust{std::move(material), std::move(tls)});
  }
  setup->domains[""] = dictFrom(config.value("values", json::object()));
  const json domains = config.value("domains", json::object());
  for (const auto& [domain, values] : domains.items()) setup->domains[domain] = dictFrom(values);
  const json ports = config.value("servicePorts", json::object());
  for (const auto& [name, port] : ports.items()) setup->servicePorts[name] = port.get<std::uint16_t>();
  return setup;
}

}  // namespace

PhoneSetup* World::bySerial(std::string_view serial) const {
  for (const auto& setup : phones)
    if (setup->phone.serial == serial) return setup.get();
  return nullptr;
}

const Attachment* World::byDeviceID(std::uint64_t id) const {
  for (const auto& attachment : attachments)
    if (attachment.deviceID == id) return &attachment;
  return nullptr;
}

std::unique_ptr<World> loadWorld(const json& config) {
  try {
    auto world = std::make_unique<World>();
    world->systemBUID = config.value("systemBUID", randomUuid());
    std::uint32_t nextID = 1;
    for (const auto& member : config.value("phones", json::array())) {
      world->phones.push_back(phoneFrom(member, world->systemBUID));
      PhoneSetup* setup = world->phones.back().get();
      if (setup->trust) world->records[setup->phone.serial] = pairRecordData(setup->trust->pair);
      if (member.value("forgotComputer", false)) setup->trust.reset();
      const json connections = member.value("connections", json::array({"USB"}));
      for (const auto& connection : connections) {
        Attachment attachment{nextID, "USB", setup};
        if (connection.is_string()) {
          attachment.connectionType = connection.get<std::string>();
        } else {
          attachment.connectionType = connection.value("type", std::string("USB"));
          attachment.deviceID = connection.value("deviceId", nextID);
        }
        if (world->byDeviceID(attachment.deviceID)) throw std::runtime_error("two entries with one deviceId");
        nextID = std::max(nextID, attachment.deviceID) + 1;
        world->attachments.push_back(attachment);
      }
    }
    return world;
  } catch (const json::exception& failure) {
    throw std::runtime_error(std::string("malformed config: ") + failure.what());
  }
}

}  // namespace phonesim
