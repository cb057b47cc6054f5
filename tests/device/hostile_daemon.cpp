/*
 * Runs a fake usbmux daemon on a local socket inside a fresh temporary folder. It hands each
 * request to a test's Script and writes back whatever bytes the script returns. The constructor
 * binds the socket and starts an accepting thread, and each accepted connection gets its own
 * worker running serve. serve reads frames with next in the framing of the connection's current
 * Channel, calls the script, sends the reply and, after a usbmux Connect, switches the connection
 * to the channel of the requested port. The destructor raises stopping, joins every thread and
 * removes the folder.
 */
#include "hostile_daemon.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "plist/plist.h"

namespace hostile {
namespace {

// Most significant byte first, as plist frames need: 0x00000102 becomes the bytes 00 00 01 02.
std::string bigEndian32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (24 - 8 * i));
  return out;
}

// Lowest byte first over `bytes` bytes; bits beyond that width are dropped, so
// littleEndian(0x1234, 1) gives the single byte 0x34.
std::string littleEndian(std::uint64_t value, int bytes) {
  std::string out(static_cast<std::size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

// Inverse of littleEndian; the caller must keep at + size within `bytes`, which next does by
// always reading a whole fixed-size header first.
std::uint64_t readLittle(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// A missing key or a non-string value yields an empty string, so a malformed request gets an empty
// kind instead of an error.
std::string text(const plist::Dict& message, const char* key) {
  const plist::Value* value = plist::find(message, key);
  const std::string* string = value ? value->get<std::string>() : nullptr;
  return string ? *string : std::string();
}

// A missing or non-integer value reads as 0.
std::int64_t number(const plist::Dict& message, const char* key) {
  const plist::Value* value = plist::find(message, key);
  const std::int64_t* integer = value ? value->get<std::int64_t>() : nullptr;
  return integer ? *integer : 0;
}

// A body that does not parse, or parses to anything but a dictionary, becomes an empty dictionary,
// so the script still sees the request.
plist::Dict decoded(const std::string& body) {
  auto value = plist::parse(body);
  if (!value || !value->get<plist::Dict>()) return {};
  return std::move(*value->get<plist::Dict>());
}

}  // namespace

// Four little-endian 32-bit header fields: the total length including the 16 header bytes, then
// version 1, type 8 and tag 1, whatever tag the request carried. A 100-byte body gives a length of
// 116.
std::string usbmuxFrame(const std::string& body) {
  return littleEndian(16 + body.size(), 4) + littleEndian(1, 4) + littleEndian(8, 4) + littleEndian(1, 4) + body;
}

// The 4-byte big-endian length does not count itself.
std::string plistFrame(const std::string& body) { return bigEndian32(static_cast<std::uint32_t>(body.size())) + body; }

// The 40-byte header holds a fixed 8-byte magic, then the whole packet length, the
// header-plus-arguments length, packet number 0 and the operation, each 8 bytes little-endian.
// With 8 argument bytes and no data, both lengths are 48; next reads the operation back from
// offset 32.
std::string afcPacket(std::uint64_t operation, const std::string& arguments, const std::string& data) {
  return "CFA6LPAA" + littleEndian(40 + arguments.size() + data.size(), 8) + littleEndian(40 + arguments.size(), 8) +
         littleEndian(0, 8) + littleEndian(operation, 8) + arguments + data;
}

std::string xml(const plist::Dict& message) { return plist::toXml(plist::Value(message)); }

// Daemon messages: ListDevices numbers the serials from 1, so serials {"A","B"} get DeviceIDs 1
// and 2. ReadPairRecord wraps a small XML record as data. Lockdown echoes the request name, and
// GetValue leaves Value out for every key except DeviceName and ProductVersion.
Reply tame(const Request& request, const std::vector<std::string>& serials, const plist::Array& apps) {
  const plist::Dict& message = request.message;
  switch (request.channel) {
    case Channel::Daemon: {
      if (request.kind == "ListDevices") {
        plist::Array list;
        for (std::size_t i = 0; i < serials.size(); ++i) {
          const auto id = static_cast<std::int64_t>(i + 1);
          list.push_back(plist::Dict{
              {"DeviceID", id},
              {"MessageType", "Attached"},
              {"Properties", plist::Dict{{"ConnectionType", "USB"}, {"DeviceID", id}, {"SerialNumber", serials[i]}}}});
        }
        return {usbmuxFrame(xml(plist::Dict{{"DeviceList", std::move(list)}}))};
      }
      if (request.kind == "ReadPairRecord") {
        const std::string record = xml(plist::Dict{{"HostID", "HOST"}, {"SystemBUID", "BUID"}});
        return {usbmuxFrame(xml(plist::Dict{{"PairRecordData", plist::Data(record.begin(), record.end())}}))};
      }
      // Connect and every other daemon message get a success result, Number 0.
      return {usbmuxFrame(xml(plist::Dict{{"MessageType", "Result"}, {"Number", 0}}))};
    }
    case Channel::Lockdown: {
      plist::Dict answer{{"Request", request.kind}};
      if (request.kind == "StartSession") {
        answer["SessionID"] = "SESSION";
        answer["EnableSessionSSL"] = false;
      } else if (request.kind == "GetValue") {
        const std::string key = text(message, "Key");
        // deviceID comes from the Connect that serve saw on this connection, so the phone with ID
        // 3 names itself "Телефон 3".
        if (key == "DeviceName") answer["Value"] = "Телефон " + std::to_string(request.deviceID);
        if (key == "ProductVersion") answer["Value"] = "17.5";
      } else if (request.kind == "StartService") {
        const bool files = text(message, "Service") == "com.apple.afc";
        // Ports are given in host order; the client swaps them for Connect, and serve swaps them
        // back to pick the channel.
        answer["Port"] = static_cast<std::int64_t>(files ? kFilesPort : kInstallationPort);
        answer["EnableServiceSSL"] = false;
      }
      return {plistFrame(xml(answer))};
    }
    case Channel::Installation:
      // Browse returns every app in one answer, and any other command, an install included, is
      // reported Complete at once.
      if (request.kind == "Browse") return {plistFrame(xml(plist::Dict{{"CurrentList", apps}, {"Status", "Complete"}}))};
      return {plistFrame(xml(plist::Dict{{"Status", "Complete"}}))};
    case Channel::Files:
      // kind is the operation number in decimal, as next writes it. Operation 13 gets operation 14
      // with an 8-byte argument of 1, and every other operation gets operation 1 with an argument
      // of 0.
      if (request.kind == "13") return {afcPacket(14, littleEndian(1, 8))};
      return {afcPacket(1, littleEndian(0, 8))};
  }
  // Reached only for a Channel value outside the enumerators, and gives an empty reply.
  return {};
}

// State shared by the acceptor thread, the workers and the destructor. connections and workers are
// appended under mutex, and the descriptors stay open until the destructor closes them after
// joining the workers.
struct Daemon::Impl {
  Script script;
  std::filesystem::path folder;
  std::string path;
  int listener = -1;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<int> connections;
  std::vector<std::thread> workers;

  // Exactly `size` bytes, or false once the peer is gone or the daemon stops.
  bool receive(int fd, std::string& out, std::size_t size) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::recv(fd, out.data() + got, size - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Fills request from one whole frame in the channel's framing. A short read or an impossible
  // length returns false, which ends serve for this connection.
  bool next(int fd, Channel channel, Request& request) {
    request.channel = channel;
    std::string head, body;
    switch (channel) {
      case Channel::Daemon: {
        if (!receive(fd, head, 16)) return false;
        // The first 4 header bytes are the total length including the 16-byte header. Smaller
        // values are refused before the subtraction, so length - 16 cannot wrap around.
        const std::uint64_t length = readLittle(head, 0, 4);
        if (length < 16 || !receive(fd, body, length - 16)) return false;
        request.message = decoded(body);
        request.kind = text(request.message, "MessageType");
        return true;
      }
      case Channel::Lockdown:
      case Channel::Installation: {
        if (!receive(fd, head, 4)) return false;
        const std::uint32_t length = static_cast<std::uint32_t>(static_cast<unsigned char>(head[0])) << 24 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(head[1])) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(head[2])) << 8 |
                                     static_cast<unsigned char>(head[3]);
        if (!receive(fd, body, length)) return false;
        request.message = decoded(body);
        // Lockdown names the request under Request, the installation service under Command.
        request.kind = text(request.message, channel == Channel::Lockdown ? "Request" : "Command");
        return true;
      }
      case Channel::Files: {
        if (!receive(fd, head, 40)) return false;
        // Bytes 8 to 15 hold the whole packet length including the 40-byte header. The rest of the
        // packet is read and dropped, and only the operation at bytes 32 to 39 becomes the kind.
        const std::uint64_t entire = readLittle(head, 8, 8);
        if (entire < 40 || !receive(fd, body, entire - 40)) return false;
        request.message = {};
        request.kind = std::to_string(readLittle(head, 32, 8));
        return true;
      }
    }
    return false;
  }

  // Every frame goes to the script, and the reply is sent in full; MSG_NOSIGNAL makes a vanished
  // peer give an error instead of SIGPIPE. After that, close ends the connection and silent parks
  // the connection until the daemon stops.
  void serve(int fd) {
    Channel channel = Channel::Daemon;
    std::uint32_t deviceID = 0;
    Request request;
    // stopping is checked only between frames; a worker blocked in recv is released by the
    // destructor's shutdown.
    while (!stopping && next(fd, channel, request)) {
      request.deviceID = deviceID;
      const Reply reply = script(request);
      for (std::size_t sent = 0; sent < reply.bytes.size();) {
        const ssize_t n = ::send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
      // close and silent are checked after the bytes went out, so a script can send a partial
      // answer and then hang up or go quiet.
      if (reply.close) return;
      if (reply.silent) {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
      }
      // After Connect the stream carries the phone's service directly, so later frames use that
      // service's framing. The switch comes after the reply, so the Connect result still goes out
      // as a usbmux frame, and a closing reply never switches.
      if (channel == Channel::Daemon && request.kind == "Connect") {
        deviceID = static_cast<std::uint32_t>(number(request.message, "DeviceID"));
        const auto swapped = static_cast<std::uint16_t>(number(request.message, "PortNumber"));
        // PortNumber arrives byte-swapped: 32498 (0x7EF2) becomes 0xF27E, which is 62078 and
        // selects lockdown. Any port that is neither 62078 nor kFilesPort is treated as the
        // installation service.
        const auto port = static_cast<std::uint16_t>((swapped >> 8) | (swapped << 8));
        channel = port == 62078 ? Channel::Lockdown : port == kFilesPort ? Channel::Files : Channel::Installation;
      }
    }
  }

  // The 50 ms poll timeout bounds how long the loop takes to notice stopping, so the destructor's
  // join returns promptly.
  void acceptLoop() {
    while (!stopping) {
      pollfd waiting{listener, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      // The descriptor and its worker are recorded together, so the destructor can shut down and
      // join every one.
      std::lock_guard lock(mutex);
      connections.push_back(fd);
      workers.emplace_back([this, fd] {
        serve(fd);
        ::shutdown(fd, SHUT_RDWR);
      });
    }
  }
};

Daemon::Daemon(Script script) : impl_(std::make_unique<Impl>()) {
  impl_->script = std::move(script);
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the new folder's path; a private
  // folder per daemon keeps concurrent daemons from sharing a socket path.
  std::string pattern = (std::filesystem::temp_directory_path() / "hostile-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  impl_->folder = pattern;
  impl_->path = (impl_->folder / "usbmuxd").string();
  impl_->listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path is cut to fit sun_path with room left for its terminating zero.
  std::strncpy(address.sun_path, impl_->path.c_str(), sizeof address.sun_path - 1);
  if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl_->listener, 64) != 0)
    throw std::runtime_error("cannot listen");
  // Started last, once the socket listens, so acceptLoop never polls an unbound listener.
  impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

// Order matters. stopping is raised first, so the acceptor and silent workers leave their loops,
// and the acceptor is joined before connections is walked, so no new connection appears. shutdown
// then wakes workers blocked in recv or send, the workers are joined, and the descriptors are
// closed only once no worker uses them.
Daemon::~Daemon() {
  impl_->stopping = true;
  impl_->acceptor.join();
  {
    std::lock_guard lock(impl_->mutex);
    for (const int fd : impl_->connections) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : impl_->workers) worker.join();
  for (const int fd : impl_->connections) ::close(fd);
  ::close(impl_->listener);
  std::error_code ignored;
  // Errors are ignored so destruction never throws.
  std::filesystem::remove_all(impl_->folder, ignored);
}

std::string Daemon::address() const { return impl_->path; }

}  // namespace hostile
