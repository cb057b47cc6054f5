// Lockdown on port 62078: sessions (TLS when the phone's config says so), value queries by
// domain, and starting services on ports of its choosing. Like a real phone it tells anyone
// its type and a few public values, and everything else only inside a session; stopping the
// session returns the connection to plain text, ready for another session.
#include <algorithm>
#include <array>

#include "phonesim/simulator.h"

namespace phonesim {
namespace {

// A missing key and a non-string value both give an empty string.
std::string text(const plist::Dict& request, std::string_view key) {
  const plist::Value* value = plist::find(request, key);
  const std::string* found = value ? value->get<std::string>() : nullptr;
  return found ? *found : std::string();
}

// What a phone tells a computer without a session (without trust, too): the facts that
// identify it. Values of other keys and of every other domain need a session.
constexpr std::array<std::string_view, 19> kPublicValues{
    "BasebandVersion", "BoardId",        "BuildVersion",   "ChipID",          "DeviceClass",
    "DeviceColor",     "DeviceName",     "DevicePublicKey", "HardwareModel",  "HasSiDP",
    "PartitionType",   "ProductName",    "ProductType",    "ProductVersion",  "ProtocolVersion",
    "TelephonyCapability", "UniqueChipID", "UniqueDeviceID", "WiFiAddress"};

bool isPublic(std::string_view key) {
  return std::find(kPublicValues.begin(), kPublicValues.end(), key) != kPublicValues.end();
}

// One object per lockdown connection, so session state, the trust used and the query count never
// leak between connections.
class Lockdown {
 public:
  Lockdown(PhoneSetup& setup, SocketConnection& connection, Log& log)
      : setup_(setup), connection_(connection), context_{setup.phone, connection, log, "lockdown"} {}

  void run() {
    const Faults& faults = setup_.phone.faults;
    while (auto request = readMessage(context_)) {
      const std::string kind = text(*request, "Request");
      plist::Dict reply{{"Request", kind}};
      // A configured error for a request kind replaces its normal handling, for every kind
      // including StopSession.
      if (const auto it = faults.error.find(kind); it != faults.error.end()) {
        reply["Error"] = it->second;
        // A refused session ends the conversation, as the phone hangs up on an unknown host.
        if (!sendMessage(context_, reply, kind) || kind == "StartSession") return;
        continue;
      }
      // With silentAfterQueries 2, the third GetValue gets no reply and the connection is only
      // read until the client closes it.
      if (kind == "GetValue" && faults.silentAfterQueries && queries_ >= *faults.silentAfterQueries)
        return stayQuiet(context_);

      // Both session handlers send their own replies, so they skip the shared send below.
      if (kind == "StartSession") {
        if (!startSession(*request, reply)) return;
        continue;
      }
      if (kind == "StopSession") {
        if (!stopSession(*request, reply)) return;
        continue;
      }
      if (kind == "GetValue") value(*request, reply);
      else if (kind == "Pair" || kind == "ValidatePair" || kind == "Unpair") answerPairing(setup_, kind, *request, reply);
      else if (kind == "StartService") startService(*request, reply);
      else if (kind == "QueryType") reply["Type"] = "com.apple.mobile.lockdown";
      else reply["Error"] = "InvalidRequest";
      if (!sendMessage(context_, reply, kind)) return;
    }
  }

 private:
  bool startSession(const plist::Dict& request, plist::Dict& reply) {
    // Trust is read afresh at each StartSession. The host must match both HostID and SystemBUID.
    // This check comes first, so a wrong host gets InvalidHostID even while a session is active.
    trust_ = setup_.trusted();
    const PairMaterial* pair = trust_ ? &trust_->pair : nullptr;
    if (!pair || text(request, "HostID") != pair->hostID || text(request, "SystemBUID") != pair->systemBUID) {
      reply["Error"] = "InvalidHostID";
      return sendMessage(context_, reply, "StartSession");
    }
    if (inSession_) {
      reply["Error"] = "SessionActive";
      return sendMessage(context_, reply, "StartSession");
    }
    sessionID_ = randomUuid();
    inSession_ = true;
    if (!setup_.omitSessionID) reply["SessionID"] = sessionID_;
    reply["EnableSessionSSL"] = setup_.sessionTls;
    // The reply goes out in plain text before the handshake; the client starts TLS after reading
    // it.
    if (!sendMessage(context_, reply, "StartSession")) return false;
    if (!setup_.sessionTls) return true;
    // A non-empty string from startTls is a failure. It is logged and ends the conversation.
    if (const std::string failure = connection_.startTls(trust_->tls.get(), *pair); !failure.empty()) {
      context_.log.write(connection_, json{{"channel", "lockdown"}, {"event", "tlsFailed"}, {"reason", failure}});
      return false;
    }
    context_.log.write(connection_, json{{"channel", "lockdown"}, {"event", "tls"}});
    return true;
  }

  void value(const plist::Dict& request, plist::Dict& reply) {
    // Every GetValue counts, answered or not, which is what silentAfterQueries compares against.
    ++queries_;
    const std::string domain = text(request, "Domain");
    const std::string key = text(request, "Key");
    if (!domain.empty()) reply["Domain"] = domain;
    if (!key.empty()) reply["Key"] = key;
    const auto& refused = setup_.phone.faults.refuseDomains;
    const auto values = setup_.domains.find(domain);
    // Without a session only the empty domain can be read. For example, "com.apple.mobile.battery"
    // before StartSession gives MissingValue. A refused domain or one absent from the setup,
    // including the empty one, also gives MissingValue even inside a session.
    const bool open = inSession_ || domain.empty();
    if (!open || std::find(refused.begin(), refused.end(), domain) != refused.end() || values == setup_.domains.end()) {
      reply["Error"] = "MissingValue";
    } else if (key.empty()) {
      // A whole-domain query outside a session returns only the keys in kPublicValues.
      reply["Value"] = inSession_ ? values->second : publicPart(values->second);
    } else if (const plist::Value* found = plist::find(values->second, key); found && (inSession_ || isPublic(key))) {
      reply["Value"] = *found;
    } else if (key == "DevicePublicKey" && domain.empty()) {
      reply["Value"] = plist::Data(setup_.devicePublicKey.begin(), setup_.devicePublicKey.end());
    } else {
      reply["Error"] = "MissingValue";
    }
  }

  static plist::Dict publicPart(const plist::Dict& values) {
    plist::Dict out;
    for (const auto& [key, value] : values)
      if (isPublic(key)) out.emplace(key, value);
    return out;
  }

  void startService(const plist::Dict& request, plist::Dict& reply) {
    const std::string name = text(request, "Service");
    reply["Service"] = name;
    if (!inSession_) {
      reply["Error"] = "NoRunningSession";
      return;
    }
    if (!setup_.phone.services().find(name)) {
      reply["Error"] = "InvalidService";
      return;
    }
    std::uint16_t port = 0;
    {
      std::lock_guard lock(setup_.startedMutex);
      const auto fixed = setup_.servicePorts.find(name);
      // A configured port for the service is reused each time; otherwise nextPort hands out
      // increasing numbers. The shared lock matters because every connection to this phone shares
      // the setup.
      port = fixed != setup_.servicePorts.end() ? fixed->second : setup_.nextPort++;
      // Records, under that port, which service it serves and whether it wants TLS; a second start
      // on a fixed port overwrites the earlier record.
      setup_.started[port] = PhoneSetup::Started{name, setup_.serviceTls};
    }
    reply["Port"] = static_cast<std::int64_t>(port);
    reply["EnableServiceSSL"] = setup_.serviceTls;
  }

  // The answer still travels inside the session's TLS; the connection turns plain after it.
  bool stopSession(const plist::Dict& request, plist::Dict& reply) {
    // A missing or wrong SessionID gets an error but keeps the session and the connection.
    if (!inSession_ || text(request, "SessionID") != sessionID_) {
      reply["Error"] = "InvalidSessionID";
      return sendMessage(context_, reply, "StopSession");
    }
    // endSession runs only after the reply is written, so the reply still travels encrypted.
    return sendMessage(context_, reply, "StopSession") && endSession();
  }

  bool endSession() {
    sessionID_.clear();
    inSession_ = false;
    if (!connection_.tls()) return true;
    // stopTls reports whether the connection is still usable; false ends run().
    const bool open = connection_.stopTls();
    context_.log.write(connection_, json{{"channel", "lockdown"}, {"event", "plain"}});
    return open;
  }

  PhoneSetup& setup_;
  SocketConnection& connection_;
  ServiceContext context_;
  std::shared_ptr<const PhoneSetup::Trust> trust_;  // the one the session started with
  std::string sessionID_;
  bool inSession_ = false;
  // Counts GetValue requests for the silentAfterQueries fault.
  int queries_ = 0;
};

}  // namespace

void serveLockdown(PhoneSetup& setup, SocketConnection& connection, Log& log) { Lockdown(setup, connection, log).run(); }

}  // namespace phonesim
