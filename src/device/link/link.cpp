/*
 * Builds every connection to a phone on top of the usbmux daemon. DaemonConnection opens a daemon
 * socket whose deadline is capped at the daemon's end, and it numbers each request with a rising
 * tag. A connect request turns that socket into a DeviceStream, which routes reads and writes
 * through TLS once startTls succeeds. Each free function opens a fresh daemon connection of its
 * own. openSession reads the pair record, connects to lockdown, starts a session and may switch to
 * TLS. openService runs StartService inside such a session, closes it, then reaches the returned
 * port over a second daemon connection.
 */
#include "device/link/link.h"

#include <algorithm>

#include "device/link/frame.h"
#include "device/link/lockdown.h"
#include "device/link/socket.h"
#include "device/link/tls.h"
#include "plist/plist.h"

namespace device {

DeviceStream::DeviceStream() = default;
DeviceStream::DeviceStream(std::unique_ptr<Socket> socket, Clock::time_point end)
    : socket_(std::move(socket)), end_(end) {}
DeviceStream::DeviceStream(DeviceStream&&) noexcept = default;

// This stream's own socket and TLS are closed before it takes the other's, so the replaced
// connection is not left open. Self-assignment is skipped because close would shut the very stream
// being kept.
DeviceStream& DeviceStream::operator=(DeviceStream&& other) noexcept {
  if (this != &other) {
    close();
    tls_ = std::move(other.tls_);
    socket_ = std::move(other.socket_);
    end_ = other.end_;
  }
  return *this;
}

DeviceStream::~DeviceStream() { close(); }

core::Status DeviceStream::write(std::span<const std::uint8_t> bytes) {
  // TLS is checked first. Once it is on, the socket beneath carries TLS records, so plain bytes
  // written straight to it would break the session.
  if (tls_) return tls_->write(bytes);
  if (socket_) return socket_->write(bytes);
  return core::fail("the stream is closed");
}

core::Status DeviceStream::read(std::span<std::uint8_t> bytes) {
  if (tls_) return tls_->read(bytes);
  if (socket_) return socket_->read(bytes);
  return core::fail("the stream is closed");
}

void DeviceStream::setDeadline(Clock::time_point deadline) {
  // The deadline is clamped to end_: asking for an hour on a stream whose end is ten seconds away
  // gives ten seconds. Only the socket takes a deadline, and TLS reads and writes go through it.
  if (socket_) socket_->setDeadline(std::min(deadline, end_));
}

void DeviceStream::close() {
  // TLS is closed before the socket it runs on.
  if (tls_) tls_->close();
  if (socket_) socket_->close();
}

core::Status DeviceStream::startTls(const PairRecord& record) {
  if (!socket_) return core::fail("the stream is closed");
  // If the handshake fails, tls_ stays null and the plain socket remains in use.
  auto session = Tls::handshake(*socket_, record.HostCertificate, record.HostPrivateKey);
  if (!session) return core::fail(session.error());
  tls_ = std::move(*session);
  return {};
}

namespace {

// A daemon connection in request mode: each request carries the next tag and is followed by
// reading exactly one answer, whatever its tag.
class DaemonConnection {
 public:
  static core::Expected<DaemonConnection> connect(const Daemon& daemon) {
    const auto address = parseDaemonAddress(daemon.address);
    if (!address) return core::fail(address.error());
    const auto now = Stream::Clock::now();
    // This check comes before connecting, so a command whose end has passed fails at once instead
    // of getting a zero or negative connect limit.
    if (now >= daemon.end) return core::fail("no time left for the daemon");
    // The connect gets kConnectLimit (5 s) or the time left, whichever is less: with 2 s left it
    // gets 2 s.
    auto socket = Socket::connect(*address, std::min<Stream::Clock::duration>(kConnectLimit, daemon.end - now));
    if (!socket) return core::fail(socket.error());
    (*socket)->setDeadline(std::min(Stream::Clock::now() + daemon.connectionLimit, daemon.end));
    return DaemonConnection(std::move(*socket), daemon.end);
  }

  core::Expected<std::vector<std::uint8_t>> exchange(const plist::Dict& request) {
    // The tag is raised before use, so the first request on a connection carries 1.
    const auto frame = usbmux::encodeFrame(++tag_, plist::toXml(plist::Value(request)));
    if (auto written = socket_->write(frame); !written) return core::fail(written.error());
    return usbmux::readAnswer(*socket_);
  }

  core::Expected<PairRecord> pairRecord(std::string_view serial) {
    auto answer = exchange(usbmux::pairRecordRequest(serial));
    if (!answer) return core::fail(answer.error());
    return usbmux::decodePairRecord(*answer);
  }

  // After a successful connect request the connection is the phone port's byte pipe.
  core::Expected<DeviceStream> connectTo(std::uint32_t deviceID, std::uint16_t port) {
    auto answer = exchange(usbmux::connectRequest(deviceID, port));
    if (!answer) return core::fail(answer.error());
    if (auto result = usbmux::decodeResult(*answer); !result) return core::fail(result.error());
    // This moves the socket out, so connectTo must be the last call on this connection. The stream
    // keeps the deadline that connect set.
    return DeviceStream(std::move(socket_), end_);
  }

 private:
  DaemonConnection(std::unique_ptr<Socket> socket, Stream::Clock::time_point end)
      : socket_(std::move(socket)), end_(end) {}

  std::unique_ptr<Socket> socket_;  // closed when the connection goes, unless handed on
  Stream::Clock::time_point end_;
  // Counts the requests on this connection.
  std::uint32_t tag_ = 0;
};

}  // namespace

core::Expected<std::vector<AttachedDevice>> attachedDevices(const Daemon& daemon) {
  auto connection = DaemonConnection::connect(daemon);
  if (!connection) return core::fail(connection.error());
  auto answer = connection->exchange(usbmux::listRequest());
  if (!answer) return core::fail(answer.error());
  return usbmux::decodeDeviceList(*answer);
}

core::Expected<PairRecord> readPairRecord(const Daemon& daemon, const AttachedDevice& device) {
  auto connection = DaemonConnection::connect(daemon);
  if (!connection) return core::fail(connection.error());
  return connection->pairRecord(device.SerialNumber);
}

core::Expected<DeviceStream> openLockdown(const Daemon& daemon, const AttachedDevice& device) {
  auto connection = DaemonConnection::connect(daemon);
  if (!connection) return core::fail(connection.error());
  return connection->connectTo(device.DeviceID, usbmux::kLockdownPort);
}

core::Expected<std::vector<std::uint8_t>> daemonExchange(const Daemon& daemon, const plist::Dict& request) {
  auto connection = DaemonConnection::connect(daemon);
  if (!connection) return core::fail(connection.error());
  return connection->exchange(request);
}

core::Expected<LockdownSession> openSession(const Daemon& daemon, const AttachedDevice& device) {
  auto connection = DaemonConnection::connect(daemon);
  if (!connection) return core::fail(connection.error());
  // The pair record is read before connectTo, because connectTo hands the socket to the stream and
  // the connection can then take no further request.
  auto record = connection->pairRecord(device.SerialNumber);
  if (!record) return core::fail(record.error());
  auto stream = connection->connectTo(device.DeviceID, usbmux::kLockdownPort);
  if (!stream) return core::fail(stream.error());

  // From here on the socket is the lockdown pipe, so messages travel as plist frames.
  if (auto sent = writeFrame(*stream, lockdown::startSessionRequest(*record)); !sent) return core::fail(sent.error());
  const auto body = readFrame(*stream);
  if (!body) return core::fail(body.error());
  // decodeSession never fails. An answer that does not decode leaves SessionID empty and TLS off,
  // and lockdown's Error comes back in Refusal instead of as a failure.
  const auto answer = lockdown::decodeSession(*body);
  if (answer.EnableSessionSSL) {
    if (auto secured = stream->startTls(*record); !secured) return core::fail(secured.error());
  }
  return LockdownSession{std::move(*stream), answer.SessionID, std::move(*record), answer.Error};
}

core::Expected<std::optional<plist::Value>> queryValue(LockdownSession& session, std::string_view key,
                                                       std::string_view domain) {
  // A failed send closes the stream, so the read below reports it.
  (void)writeFrame(session.Connection, lockdown::valueRequest(key, domain));
  const auto body = readFrame(session.Connection);
  if (!body) return core::fail(body.error());
  return lockdown::decodeValue(*body);
}

void closeSession(LockdownSession& session) {
  if (!session.SessionID.empty()) {
    // StopSession is sent only when there is an id. Its answer is read only if the send worked,
    // and it is discarded either way.
    if (writeFrame(session.Connection, lockdown::stopSessionRequest(session.SessionID))) (void)readFrame(session.Connection);
  }
  session.Connection.close();
}

core::Expected<DeviceStream> openService(const Daemon& daemon, const AttachedDevice& device,
                                         std::string_view name) {
  lockdown::ServiceAnswer answer;
  PairRecord record;
  {
    auto session = openSession(daemon, device);
    if (!session) return core::fail(session.error());
    // body starts as a failure so that it holds a value on both branches below; the empty text is
    // always replaced.
    core::Expected<std::vector<std::uint8_t>> body = core::fail("");
    if (auto sent = writeFrame(session->Connection, lockdown::startServiceRequest(name)); sent)
      body = readFrame(session->Connection);
    else
      body = core::fail(sent.error());
    // The session is closed before the body's outcome is checked, so a failed StartService still
    // stops the session.
    closeSession(*session);
    // The record is kept beyond the block because the session is destroyed at the closing brace,
    // while the service's TLS needs the same pair record.
    record = std::move(session->Record);
    if (!body) return core::fail(body.error());
    answer = lockdown::decodeService(*body);
    if (!answer.Error.empty()) return core::fail(std::string(name) + ": " + answer.Error);
  }

  // The first daemon connection became the lockdown stream, so the service port needs a new one.
  auto connection = DaemonConnection::connect(daemon);
  if (!connection) return core::fail(connection.error());
  auto stream = connection->connectTo(device.DeviceID, answer.Port);
  if (!stream) return core::fail(stream.error());
  if (answer.EnableServiceSSL) {
    if (auto secured = stream->startTls(record); !secured) return core::fail(secured.error());
  }
  return std::move(*stream);
}

}  // namespace device
