// The usbmux daemon: device list, pair records and connect requests, then the connection is
// handed to lockdown or to the service started on the requested port.
#include <array>
#include <thread>

#include "device/link/usbmux.h"
#include "phonesim/simulator.h"
#include "plist/plist.h"

namespace phonesim {
namespace {

// Connect compares the byte-swapped requested port with this number; a match hands the connection
// to lockdown instead of looking for a started service.
constexpr std::uint16_t kLockdownPort = 62078;

// Result numbers as the daemon words them.
constexpr std::int64_t kBadDevice = 2;
// Sent by connect when no started service is waiting on the requested port.
constexpr std::int64_t kConnectionRefused = 3;
// Sent for a body that is not a plist dictionary, an unknown MessageType and a SavePairRecord
// without a serial or data.
constexpr std::int64_t kBadCommand = 1;

// Least significant byte first: the bytes 10 00 00 00 give 16. The caller must supply four
// readable bytes.
std::uint32_t littleEndian(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Only used for log entries; outgoing answers are always logged as version 1, type 8.
json headerJson(std::uint32_t length, std::uint32_t version, std::uint32_t type, std::uint32_t tag) {
  return json{{"length", length}, {"version", version}, {"type", type}, {"tag", tag}};
}

// Serves one client socket in request mode until a Connect hands the socket to lockdown or to a
// service, or a read or write fails. It holds only references, so the world, connection and log
// must outlive it.
class DaemonSession {
 public:
  DaemonSession(World& world, SocketConnection& connection, Log& log)
      : world_(world), connection_(connection), log_(log) {}

  void run() {
    for (;;) {
      // Each request starts with a 16-byte header: total length, version, type and tag, four
      // little-endian bytes each, at offsets 0, 4, 8 and 12.
      std::array<std::uint8_t, 16> header{};
      if (!connection_.readExact(header)) return;
      const std::uint32_t length = littleEndian(header.data());
      const std::uint32_t tag = littleEndian(header.data() + 12);
      const auto bodyLength = device::usbmux::bodyLength(header);
      // When the header's length is rejected, the stream cannot be resynchronised, so the session
      // logs the raw length and ends.
      if (!bodyLength) {
        log_.write(connection_, json{{"channel", "usbmux"}, {"dir", "in"}, {"invalidLength", length}});
        return;
      }
      std::vector<std::uint8_t> body(*bodyLength);
      if (!connection_.readExact(body)) return;
      auto value = plist::parse(body);
      if (log_.enabled()) {
        json entry{{"channel", "usbmux"},
                 {"dir", "in"},
                 {"header", headerJson(length, littleEndian(header.data() + 4), littleEndian(header.data() + 8), tag)},
                 {"body", std::string(body.begin(), body.end())}};
        if (value) entry["plist"] = toJson(*value);
        log_.write(connection_, std::move(entry));
      }
      const plist::Dict* request = value ? value->get<plist::Dict>() : nullptr;
      // A body that is not a plist dictionary gets result 1, and then the session closes.
      if (!request) {
        answer(tag, result(kBadCommand));
        return;
      }
      if (!handle(*request, tag)) return;
    }
  }

 private:
  static plist::Dict result(std::int64_t number) { return plist::Dict{{"MessageType", "Result"}, {"Number", number}}; }

  // A missing or non-string key gives an empty string, so a request without MessageType gets the
  // bad-command answer, and one without PairRecordID looks up the serial "".
  static std::string text(const plist::Dict& request, std::string_view key) {
    const plist::Value* value = plist::find(request, key);
    const std::string* found = value ? value->get<std::string>() : nullptr;
    return found ? *found : std::string();
  }

  // A missing key gives no number; connect answers result 2 when either DeviceID or PortNumber has
  // none.
  static std::optional<std::uint64_t> number(const plist::Dict& request, std::string_view key) {
    const plist::Value* value = plist::find(request, key);
    if (!value) return std::nullopt;
    if (const auto* n = value->get<std::int64_t>(); n && *n >= 0) return static_cast<std::uint64_t>(*n);
    if (const auto* n = value->get<std::uint64_t>()) return *n;
    return std::nullopt;
  }

  // The answer echoes the request's tag so the client can match it. The write result is returned
  // so any caller can end the session when the client is gone.
  bool answer(std::uint32_t tag, const plist::Dict& message) {
    const plist::Value value(message);
    const auto frame = device::usbmux::encodeFrame(tag, plist::toXml(value));
    const auto length = static_cast<std::uint32_t>(frame.size());
    if (log_.enabled())
      log_.write(connection_, json{{"channel", "usbmux"},
                                   {"dir", "out"},
                                   {"header", headerJson(length, 1, 8, tag)},
                                   {"plist", toJson(value)}});
    return connection_.writeAll(frame);
  }

  // A cable entry carries the USB facts; a Wi-Fi entry carries what the daemon learnt from the
  // phone's Bonjour announcement instead: its service name, the interface it was seen on and
  // its address as a BSD sockaddr (length, family, port, address). The address is the
  // loopback one, so a client that dials a network entry directly never leaves this machine.
  static plist::Dict properties(const Attachment& attachment) {
    const auto id = static_cast<std::int64_t>(attachment.deviceID);
    const std::string& serial = attachment.phone->phone.serial;
    if (attachment.connectionType == "Network") {
      const plist::Data address{16, 2, 0, 0, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
      return plist::Dict{{"ConnectionType", "Network"},
                         {"DeviceID", id},
                         {"EscapedFullServiceName", wifiAddress(attachment) + "@fe80::a683:e7ff:fe00:" +
                                                        std::to_string(id) + "._apple-mobdev2._tcp.local."},
                         {"InterfaceIndex", std::int64_t{12}},
                         {"NetworkAddress", address},
                         {"SerialNumber", serial}};
    }
    // Any type other than "Network" gets these cable facts with the type as configured; LocationID
    // grows with the id, so id 2 gives 0x14100002.
    return plist::Dict{{"ConnectionSpeed", std::int64_t{480000000}},
                       {"ConnectionType", attachment.connectionType},
                       {"DeviceID", id},
                       {"LocationID", std::int64_t{0x14100000} + id},
                       {"ProductID", std::int64_t{0x12A8}},
                       {"SerialNumber", serial}};
  }

  static std::string wifiAddress(const Attachment& attachment) {
    // phoneFrom always fills the unnamed domain, so at() finds it for every loaded phone.
    const plist::Value* value = plist::find(attachment.phone->domains.at(""), "WiFiAddress");
    const std::string* text = value ? value->get<std::string>() : nullptr;
    return text ? *text : std::string("a4:83:e7:00:00:01");
  }

  // Sleeps on this session's thread. ListDevices pauses once per attachment, so a phone with two
  // connections and a 100 ms delay adds 200 ms to the listing.
  void pause(const PhoneSetup& setup, std::string_view request) {
    const auto& delays = setup.phone.faults.delay;
    if (const auto it = delays.find(request); it != delays.end()) std::this_thread::sleep_for(it->second);
  }

  // False once the connection has left request mode or failed.
  bool handle(const plist::Dict& request, std::uint32_t tag) {
    const std::string type = text(request, "MessageType");
    if (type == "ListDevices") {
      plist::Array list;
      for (const Attachment& attachment : world_.attachments) {
        pause(*attachment.phone, "ListDevices");
        const auto id = static_cast<std::int64_t>(attachment.deviceID);
        list.push_back(plist::Dict{{"DeviceID", id}, {"MessageType", "Attached"}, {"Properties", properties(attachment)}});
      }
      return answer(tag, plist::Dict{{"DeviceList", std::move(list)}});
    }
    if (type == "ReadBUID") return answer(tag, plist::Dict{{"BUID", world_.systemBUID}});
    if (type == "ReadPairRecord" || type == "SavePairRecord" || type == "DeletePairRecord") return records(type, request, tag);
    if (type == "Connect") return connect(request, tag);
    return answer(tag, result(kBadCommand));
  }

  // The records the daemon keeps for phones, by the phone's serial number; a phone's
  // "daemonResults" fault refuses a request with that number.
  bool records(const std::string& type, const plist::Dict& request, std::uint32_t tag) {
    // A matching phone is needed only for the daemonResults fault, which answers before the record
    // is even looked up. Records under serials that belong to no phone are still read, deleted and
    // saved.
    const std::string serial = text(request, "PairRecordID");
    if (const PhoneSetup* setup = world_.bySerial(serial)) {
      const auto& refused = setup->phone.faults.daemonResult;
      if (const auto it = refused.find(type); it != refused.end()) return answer(tag, result(it->second));
    }
    // The lock guards the shared map across sessions. Each branch copies or changes what it needs
    // and then unlocks before writing, so a slow client never holds other sessions up.
    std::unique_lock lock(world_.recordsMutex);
    const auto found = world_.records.find(serial);
    if (type == "ReadPairRecord") {
      if (found == world_.records.end()) return answer(tag, result(kBadDevice));
      plist::Data record = found->second;
      lock.unlock();
      return answer(tag, plist::Dict{{"PairRecordData", std::move(record)}});
    }
    if (type == "DeletePairRecord") {
      if (found == world_.records.end()) return answer(tag, result(kBadDevice));
      world_.records.erase(found);
      lock.unlock();
      return answer(tag, result(0));
    }
    // Only SavePairRecord reaches this point. Saving replaces any record already kept for that
    // serial.
    const plist::Value* data = plist::find(request, "PairRecordData");
    if (serial.empty() || !data || !data->get<plist::Data>()) return answer(tag, result(kBadCommand));
    world_.records[serial] = *data->get<plist::Data>();
    lock.unlock();
    return answer(tag, result(0));
  }

  bool connect(const plist::Dict& request, std::uint32_t tag) {
    const auto id = number(request, "DeviceID");
    const auto swapped = number(request, "PortNumber");
    const Attachment* attachment = id ? world_.byDeviceID(*id) : nullptr;
    // An unknown device, a missing port or a port above 0xFFFF all get result 2.
    if (!attachment || !swapped || *swapped > 0xFFFF) return answer(tag, result(kBadDevice));
    PhoneSetup& setup = *attachment->phone;
    pause(setup, "Connect");
    // Any non-zero connectResult is sent in place of connecting.
    if (setup.phone.faults.connectResult != 0) return answer(tag, result(setup.phone.faults.connectResult));
    // The port arrives in network byte order inside a little-endian number. Swapping its two low
    // bytes gives the port: 0x7EF2 becomes 0xF27E, which is 62078, lockdown.
    const auto port = static_cast<std::uint16_t>(((*swapped & 0xFF) << 8) | (*swapped >> 8));

    if (port == kLockdownPort) {
      if (!answer(tag, result(0))) return false;
      log_.write(connection_, json{{"event", "connect"}, {"phone", setup.phone.serial}, {"port", port}, {"channel", "lockdown"}});
      // Once lockdown has the socket, the request loop must not read from it again, so false ends
      // the session.
      serveLockdown(setup, connection_, log_);
      return false;
    }

    // The started entry is taken out under the phone's mutex, so each started port admits one
    // connection; a second Connect to it is refused with result 3.
    std::optional<PhoneSetup::Started> started;
    {
      std::lock_guard lock(setup.startedMutex);
      if (const auto it = setup.started.find(port); it != setup.started.end()) {
        started = it->second;
        setup.started.erase(it);
      }
    }
    // A port nobody started, or a started name the phone's registry does not hold, is refused.
    const ServiceHandler* handler = started ? setup.phone.services().find(started->name) : nullptr;
    if (!handler) return answer(tag, result(kConnectionRefused));
    if (!answer(tag, result(0))) return false;
    log_.write(connection_, json{{"event", "connect"}, {"phone", setup.phone.serial}, {"port", port}, {"channel", started->name}});
    const auto trust = setup.trusted();
    // TLS is started only when the service asked for it and trusted() gives the phone's pair
    // material and context.
    if (started->tls && trust) {
      // On a failed handshake, the failure is logged and the session ends without running the
      // handler.
      if (const std::string failure = connection_.startTls(trust->tls.get(), trust->pair); !failure.empty()) {
        log_.write(connection_, json{{"channel", started->name}, {"event", "tlsFailed"}, {"reason", failure}});
        return false;
      }
      log_.write(connection_, json{{"channel", started->name}, {"event", "tls"}});
    }
    ServiceContext context{setup.phone, connection_, log_, started->name};
    (*handler)(context);
    return false;
  }

  World& world_;
  SocketConnection& connection_;
  Log& log_;
};

}  // namespace

// Runs the session to its end on the calling thread.
void serveDaemon(World& world, SocketConnection& connection, Log& log) { DaemonSession(world, connection, log).run(); }

}  // namespace phonesim
