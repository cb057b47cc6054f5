// A usbmux daemon and phone that answer as a test tells them, down to the raw bytes, for the
// answers no well-behaved simulator would give: oversized, malformed, endless or silent. It
// speaks plain text only (no TLS), which lockdown allows, and listens on a local socket.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plist/value.h"

namespace hostile {

// Where a request arrived: the daemon itself, lockdown, or a started service by its port.
enum class Channel { Daemon, Lockdown, Installation, Files };

inline constexpr std::uint16_t kInstallationPort = 50001;
inline constexpr std::uint16_t kFilesPort = 50002;

struct Request {
  Channel channel;
  std::uint32_t deviceID = 0;  // the phone the connection was connected to (0 on the daemon)
  std::string kind;     // MessageType, Request, Command, or the AFC operation number
  plist::Dict message;  // the decoded plist (empty for AFC)
};

// What goes back: these bytes (already framed), then silence or the end of the connection.
struct Reply {
  std::string bytes;
  bool close = false;
  bool silent = false;  // send nothing and never read again on this connection
};

// Answers every request; the default answers of a tame phone come from `tame`.
using Script = std::function<Reply(const Request&)>;

// Framing helpers for scripts.
std::string usbmuxFrame(const std::string& body);
std::string plistFrame(const std::string& body);
std::string afcPacket(std::uint64_t operation, const std::string& arguments, const std::string& data = {});
std::string xml(const plist::Dict& message);

// Tame phones on a cable with these serials (mux numbers 1, 2, …): a device list naming them,
// a pair record, plain-text lockdown whose "DeviceName" is "Телефон N" and "ProductVersion"
// "17.5", the installation service listing `apps` and installing, and an AFC service that
// accepts everything.
Reply tame(const Request& request, const std::vector<std::string>& serials, const plist::Array& apps = {});

class Daemon {
 public:
  explicit Daemon(Script script);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // The value for USBMUXD_SOCKET_ADDRESS (a local socket path).
  std::string address() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hostile
