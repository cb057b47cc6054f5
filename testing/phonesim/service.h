// What a simulated phone service sees: the connection (plain or TLS), the phone it runs on,
// and the log. Services register themselves by name from their own source file:
//
//   static const phonesim::RegisterService afc("com.apple.afc", serveAfc);
//   static const phonesim::RegisterInstallationCommand install("Install", handleInstall);
//
// Every .cpp file in this folder is part of the simulator, so a new service needs no build edit.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "plist/value.h"

namespace phonesim {

using json = nlohmann::ordered_json;

// One accepted connection, plain or inside TLS once the phone switched it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Both return false once the peer has closed or the connection failed.
  virtual bool readExact(std::span<std::uint8_t> bytes) = 0;
  virtual bool writeAll(std::span<const std::uint8_t> bytes) = 0;
  virtual bool tls() const = 0;
  // Ends the connection at once (used for the "drop" faults).
  virtual void drop() = 0;
  // The connection's number in the log.
  virtual std::uint64_t number() const = 0;
};

// JSON lines, one per event, flushed as written so a killed simulator leaves whole lines.
class Log {
 public:
  virtual ~Log() = default;
  // Adds "conn" and "tls" from the connection and writes the entry.
  virtual void write(const Connection& connection, json entry) = 0;
  // False when no log is kept, so busy paths can skip building entries.
  virtual bool enabled() const { return true; }
};

// A property-list value in the log's JSON: data as {"data": base64}, dates as {"date": s},
// uids as {"uid": n}; everything else as the JSON value of the same kind.
json toJson(const plist::Value& value);

// Faults a phone's config can ask for; each is keyed by a request or command name
// ("StartSession", "GetValue", "StartService", "Browse", "Install", ...) or a channel name
// ("usbmux", "lockdown", or a service name).
struct Faults {
  std::map<std::string, std::chrono::milliseconds, std::less<>> delay;  // before each answer
  std::map<std::string, std::string, std::less<>> error;                // answer with this "Error"
  std::map<std::string, int, std::less<>> dropAfterFrames;              // channel -> frames sent
  std::vector<std::string> refuseDomains;                               // GetValue refused there
  std::optional<int> silentAfterQueries;  // lockdown stops answering after this many GetValue
  bool noComplete = false;                // the listing never says "Complete"
  std::int64_t connectResult = 0;         // the daemon answers connects to this phone with it
  std::map<std::string, std::int64_t, std::less<>> daemonResult;  // daemon request -> result number
};

class ServiceRegistry;

// One simulated phone. The fields below are fixed after start-up except those under `mutex`.
class Phone {
 public:
  std::string serial;
  json config;  // the phone's own member of the config file, as written
  Faults faults;

  std::mutex mutex;                // guards `apps` and `state<T>()`
  std::vector<plist::Dict> apps;   // installed applications, raw dictionaries

  // Per-phone state of one kind, made on first use; call with `mutex` held.
  template <class T>
  T& state() {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  const ServiceRegistry& services() const { return *services_; }
  void setServices(std::shared_ptr<ServiceRegistry> registry) { services_ = std::move(registry); }

 private:
  std::map<std::type_index, std::shared_ptr<void>> states_;
  std::shared_ptr<ServiceRegistry> services_;
};

struct ServiceContext {
  Phone& phone;
  Connection& connection;
  Log& log;
  std::string service;  // the name it was started under; also its log channel
  int framesSent = 0;   // for the "dropAfterFrames" fault
};

using ServiceHandler = std::function<void(ServiceContext&)>;

class ServiceRegistry {
 public:
  void add(std::string name, ServiceHandler handler) { handlers_[std::move(name)] = std::move(handler); }
  void remove(std::string_view name) {
    if (const auto it = handlers_.find(name); it != handlers_.end()) handlers_.erase(it);
  }
  const ServiceHandler* find(std::string_view name) const {
    const auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, ServiceHandler, std::less<>> handlers_;
};

// The services every phone starts with (before its config removes any).
ServiceRegistry& builtinServices();

struct RegisterService {
  RegisterService(std::string name, ServiceHandler handler) { builtinServices().add(std::move(name), std::move(handler)); }
};

// Commands of "com.apple.mobile.installation_proxy", keyed by the request's "Command".
using InstallationCommand = std::function<void(ServiceContext&, const plist::Dict& request)>;
std::map<std::string, InstallationCommand, std::less<>>& installationCommands();

struct RegisterInstallationCommand {
  RegisterInstallationCommand(std::string command, InstallationCommand handler) {
    installationCommands()[std::move(command)] = std::move(handler);
  }
};

// Plist frames on a service connection, both logged under the service's channel. readMessage
// gives nothing once the peer closed or sent something that is no dictionary.
std::optional<plist::Dict> readMessage(ServiceContext& context);
// Waits the configured delay for `request` first; drops the connection (and returns false)
// once the channel's "dropAfterFrames" count has been sent.
bool sendMessage(ServiceContext& context, const plist::Dict& message, std::string_view request = {});

// Reads frames and logs them without answering, until the peer closes (a silent phone).
void stayQuiet(ServiceContext& context);

// What a long command of the installation service ("Install", "Uninstall") sends before its
// end, from the command's config: "progress" messages with `status` (2 by default), then the
// config's "messages". True when the command should now finish; false when the connection
// ended, or when "finish" is "silent" (the client has then closed).
bool playMessages(ServiceContext& context, const json& config, std::string_view status, std::string_view command);

// A config JSON value as a property-list value: objects become dictionaries except
// {"$data": base64}, {"$text": "..."} (its UTF-8 bytes as data), {"$plist": value} (data
// holding that value as an XML plist) and {"$date": seconds}; integers stay integers.
plist::Value plistFromJson(const json& value);

}  // namespace phonesim
