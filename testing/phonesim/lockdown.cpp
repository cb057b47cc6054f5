// Lockdown on port 62078: sessions (TLS when the phone's config says so), value queries by
// domain, and starting services on ports of its choosing.
#include <algorithm>

#include "phonesim/simulator.h"

namespace phonesim {
namespace {

std::string text(const plist::Dict& request, std::string_view key) {
  const plist::Value* value = plist::find(request, key);
  const std::string* found = value ? value->get<std::string>() : nullptr;
  return found ? *found : std::string();
}

class Lockdown {
 public:
  Lockdown(PhoneSetup& setup, SocketConnection& connection, Log& log)
      : setup_(setup), connection_(connection), context_{setup.phone, connection, log, "lockdown"} {}

  void run() {
    const Faults& faults = setup_.phone.faults;
    while (auto request = readMessage(context_)) {
      const std::string kind = text(*request, "Request");
      plist::Dict reply{{"Request", kind}};
      if (const auto it = faults.error.find(kind); it != faults.error.end()) {
        reply["Error"] = it->second;
        // A refused session ends the conversation, as the phone hangs up on an unknown host.
        if (!sendMessage(context_, reply, kind) || kind == "StartSession") return;
        continue;
      }
      if (kind == "GetValue" && faults.silentAfterQueries && queries_ >= *faults.silentAfterQueries)
        return stayQuiet(context_);

      if (kind == "StartSession") {
        if (!startSession(*request, reply)) return;
        continue;
      }
      if (kind == "GetValue") value(*request, reply);
      else if (kind == "StartService") startService(*request, reply);
      else if (kind == "StopSession") stopSession(*request, reply);
      else if (kind == "QueryType") reply["Type"] = "com.apple.mobile.lockdown";
      else reply["Error"] = "InvalidRequest";
      if (!sendMessage(context_, reply, kind)) return;
    }
  }

 private:
  bool startSession(const plist::Dict& request, plist::Dict& reply) {
    const auto& pair = setup_.pair;
    if (!pair || text(request, "HostID") != pair->hostID || text(request, "SystemBUID") != pair->systemBUID) {
      reply["Error"] = "InvalidHostID";
      return sendMessage(context_, reply, "StartSession");
    }
    sessionID_ = randomUuid();
    if (!setup_.omitSessionID) reply["SessionID"] = sessionID_;
    reply["EnableSessionSSL"] = setup_.sessionTls;
    if (!sendMessage(context_, reply, "StartSession")) return false;
    if (!setup_.sessionTls) return true;
    if (const std::string failure = connection_.startTls(setup_.tls.get(), pair->hostCertificate); !failure.empty()) {
      context_.log.write(connection_, json{{"channel", "lockdown"}, {"event", "tlsFailed"}, {"reason", failure}});
      return false;
    }
    context_.log.write(connection_, json{{"channel", "lockdown"}, {"event", "tls"}});
    return true;
  }

  void value(const plist::Dict& request, plist::Dict& reply) {
    ++queries_;
    const std::string domain = text(request, "Domain");
    const std::string key = text(request, "Key");
    if (!domain.empty()) reply["Domain"] = domain;
    if (!key.empty()) reply["Key"] = key;
    const auto& refused = setup_.phone.faults.refuseDomains;
    const auto values = setup_.domains.find(domain);
    if (std::find(refused.begin(), refused.end(), domain) != refused.end() || values == setup_.domains.end()) {
      reply["Error"] = "MissingValue";
    } else if (key.empty()) {
      reply["Value"] = values->second;
    } else if (const plist::Value* found = plist::find(values->second, key)) {
      reply["Value"] = *found;
    } else {
      reply["Error"] = "MissingValue";
    }
  }

  void startService(const plist::Dict& request, plist::Dict& reply) {
    const std::string name = text(request, "Service");
    reply["Service"] = name;
    if (sessionID_.empty()) {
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
      port = fixed != setup_.servicePorts.end() ? fixed->second : setup_.nextPort++;
      setup_.started[port] = PhoneSetup::Started{name, setup_.serviceTls};
    }
    reply["Port"] = static_cast<std::int64_t>(port);
    reply["EnableServiceSSL"] = setup_.serviceTls;
  }

  void stopSession(const plist::Dict& request, plist::Dict& reply) {
    if (sessionID_.empty() || text(request, "SessionID") != sessionID_) {
      reply["Error"] = "InvalidSessionID";
      return;
    }
    sessionID_.clear();
  }

  PhoneSetup& setup_;
  SocketConnection& connection_;
  ServiceContext context_;
  std::string sessionID_;
  int queries_ = 0;
};

}  // namespace

void serveLockdown(PhoneSetup& setup, SocketConnection& connection, Log& log) { Lockdown(setup, connection, log).run(); }

}  // namespace phonesim
