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
#include "device/stream.h"
#include "device/usbmux.h"
#include "plist/value.h"

namespace device {

class Socket;
class Tls;

inline constexpr std::chrono::seconds kConnectLimit{5};
inline constexpr std::chrono::seconds kConnectionLimit{90};

// A two-way byte stream to one port on the phone through one daemon connection. With TLS on,
// the TLS layer reads, writes and closes, and the plain socket stays underneath it; a
// deadline always applies to the socket. Closed when destroyed.
class DeviceStream final : public Stream {
 public:
  DeviceStream();
  explicit DeviceStream(std::unique_ptr<Socket> socket);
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
};

// A stream to lockdown and the session id (empty when lockdown gave none).
struct LockdownSession {
  DeviceStream Connection;
  std::string SessionID;
};

// The devices the daemon lists, in its order.
core::Expected<std::vector<AttachedDevice>> attachedDevices();

// Reads the pair record, connects to lockdown and starts a session (TLS when the phone asks).
// A failure leaves nothing open.
core::Expected<LockdownSession> openSession(const AttachedDevice& device);

// The value lockdown gives for `key` (in `domain` unless empty). An empty optional means the
// phone gave no value; an error means the answer could not be read.
core::Expected<std::optional<plist::Value>> queryValue(LockdownSession& session, std::string_view key,
                                                       std::string_view domain);

// Stops the session when it has an id (outcome ignored) and closes its stream.
void closeSession(LockdownSession& session);

// Starts the named service through a lockdown session and connects to it over a third daemon
// connection, in TLS when the phone asks. The stream still has its 90-second deadline.
core::Expected<DeviceStream> openService(const AttachedDevice& device, std::string_view name);

// One plist frame: 4-byte big-endian length, then the XML body, as one write. A failed write
// closes the stream and returns the socket's or TLS layer's own description.
core::Status writeFrame(Stream& stream, const plist::Dict& message);

// The body of one plist frame, undecoded. Lengths of 0 or above 32 MiB are refused.
core::Expected<std::vector<std::uint8_t>> readFrame(Stream& stream);

inline constexpr std::uint32_t kLargestPlistFrame = 33554432;

// The body length a plist frame's 4-byte prefix announces, checked against the limits.
core::Expected<std::uint32_t> frameLength(std::span<const std::uint8_t, 4> prefix);

}  // namespace device
