// The device link: every exchange with a phone goes through the usbmux daemon, either as a
// request on a fresh daemon connection or, after a connect request, as a byte pipe to a port
// on the phone (lockdown on 62078, started services elsewhere), plain or inside TLS.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "device/link/stream.h"
#include "device/link/usbmux.h"
#include "plist/value.h"

namespace device {

class Socket;
class Tls;

inline constexpr std::chrono::seconds kConnectLimit{5};
inline constexpr std::chrono::seconds kConnectionLimit{90};

// The daemon one command talks to: where it listens, and the moment after which no exchange of
// that command may go on. Every connection's deadline, and every deadline a caller sets later,
// is cut to `end`, so one silent phone or daemon cannot outlast the command.
struct Daemon {
  std::string address;  // "host:port" for TCP; anything without a colon is a local socket path
  Stream::Clock::time_point end = Stream::Clock::time_point::max();
  // Each daemon connection's deadline, from the moment it is made (a scan gives less).
  Stream::Clock::duration connectionLimit = kConnectionLimit;
};

// A two-way byte stream to one port on the phone through one daemon connection. With TLS on,
// the TLS layer reads, writes and closes, and the plain socket stays underneath it; a
// deadline always applies to the socket and never reaches past `end`. Closed when destroyed.
class DeviceStream final : public Stream {
 public:
  DeviceStream();
  DeviceStream(std::unique_ptr<Socket> socket, Clock::time_point end);
  DeviceStream(DeviceStream&&) noexcept;
  DeviceStream& operator=(DeviceStream&&) noexcept;
  ~DeviceStream() override;

  core::Status write(std::span<const std::uint8_t> bytes) override;
  core::Status read(std::span<std::uint8_t> bytes) override;
  void setDeadline(Clock::time_point deadline) override;
  void close() override;

  // Switches to TLS as the client, with the pair record's identity and no check of the phone.
  core::Status startTls(const PairRecord& record);
  bool tls() const { return tls_ != nullptr; }

 private:
  std::unique_ptr<Socket> socket_;
  std::unique_ptr<Tls> tls_;
  Clock::time_point end_ = Clock::time_point::max();
};

// A stream to lockdown, the session id (empty when lockdown gave none) and the pair record the
// session was opened with, which a service started through it uses again. `Refusal` is the
// "Error" lockdown answered the start with: the stream stays usable for what a phone tells
// without a session.
struct LockdownSession {
  DeviceStream Connection;
  std::string SessionID;
  PairRecord Record;
  std::string Refusal;
};

// The devices the daemon lists, in its order.
core::Expected<std::vector<AttachedDevice>> attachedDevices(const Daemon& daemon);

// Reads the pair record, connects to lockdown and starts a session (TLS when the phone asks).
// A failure leaves nothing open.
core::Expected<LockdownSession> openSession(const Daemon& daemon, const AttachedDevice& device);

// The value lockdown gives for `key` (in `domain` unless empty). An empty optional means the
// phone gave no value; an error means the answer could not be read.
core::Expected<std::optional<plist::Value>> queryValue(LockdownSession& session, std::string_view key,
                                                       std::string_view domain);

// The pair record the daemon keeps for the phone; a daemon that keeps none fails with the kind
// NotPaired.
core::Expected<PairRecord> readPairRecord(const Daemon& daemon, const AttachedDevice& device);

// A plain stream to lockdown without a session: what a phone tells any computer, and pairing.
core::Expected<DeviceStream> openLockdown(const Daemon& daemon, const AttachedDevice& device);

// One request on a fresh daemon connection; the body of its one answer.
core::Expected<std::vector<std::uint8_t>> daemonExchange(const Daemon& daemon, const plist::Dict& request);

// Stops the session when it has an id (outcome ignored) and closes its stream.
void closeSession(LockdownSession& session);

// Starts the named service through a lockdown session and connects to it over a second daemon
// connection, in TLS (with the session's pair record) when the phone asks. The stream still has
// its 90-second deadline.
core::Expected<DeviceStream> openService(const Daemon& daemon, const AttachedDevice& device,
                                         std::string_view name);

}  // namespace device
