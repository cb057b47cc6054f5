// The device link over real sockets and TLS against the phone simulator, checked on the wire
// through the simulator's frame log.
#include <gtest/gtest.h>

#include <QByteArray>

#include "device/link/frame.h"
#include "device/link/link.h"
#include "device/link/socket.h"
#include "device/service.h"
#include "platform/platform.h"
#include "log_view.h"
#include "phonesim/harness/harness.h"

namespace {

using devicetest::Entries;
using devicetest::frames;
using devicetest::kinds;
using nlohmann::json;

// Returns the one attached device, or records a failure and returns a default-constructed one, so
// callers go on and fail on their own checks instead of crashing.
device::AttachedDevice onlyDevice(const device::Daemon& daemon) {
  auto devices = device::attachedDevices(daemon);
  EXPECT_TRUE(devices) << devices.error().message;
  EXPECT_EQ(devices ? devices->size() : 0u, 1u);
  return devices && !devices->empty() ? devices->front() : device::AttachedDevice{};
}

// XML with the standard head and every element on one line: no indentation anywhere.
void expectUnindented(const Entries& frames) {
  for (const auto& frame : frames) {
    const std::string body = frame.value("body", "");
    ASSERT_TRUE(body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << body;
    const auto start = body.find("<plist version=\"1.0\">");
    ASSERT_NE(start, std::string::npos);
    // If </plist> is missing, find gives npos and substr takes the rest of the body, so the check
    // still covers it.
    const std::string inner = body.substr(start, body.find("</plist>") - start);
    EXPECT_EQ(inner.find_first_of("\n\t"), std::string::npos) << body;
  }
}

TEST(Link, SessionPairsAndConnectsOnOneDaemonConnectionThenSpeaksTls) {
  // The second argument of trustedPhone is the DeviceID the daemon reports, checked as 5 below.
  phonesim::Simulator sim(phonesim::configWith({phonesim::trustedPhone("SER-1", 5)}));
  const device::Daemon daemon{sim.address()};
  const auto phone = onlyDevice(daemon);
  EXPECT_EQ(phone.DeviceID, 5u);
  EXPECT_EQ(phone.SerialNumber, "SER-1");
  EXPECT_EQ(phone.ConnectionType, "USB");

  auto session = device::openSession(daemon, phone);
  ASSERT_TRUE(session) << session.error().message;
  // After StartSession the connection has moved to TLS.
  EXPECT_TRUE(session->Connection.tls());
  EXPECT_FALSE(session->SessionID.empty());
  const auto name = device::queryValue(*session, "DeviceName", "");
  ASSERT_TRUE(name && *name);
  EXPECT_EQ(**name, plist::Value("iPhone Анны"));
  const auto battery = device::queryValue(*session, "BatteryCurrentCapacity", "com.apple.mobile.battery");
  ASSERT_TRUE(battery && *battery);
  EXPECT_EQ(**battery, plist::Value(87));
  // A key the phone does not know succeeds with an empty optional instead of failing.
  const auto missing = device::queryValue(*session, "NoSuchKey", "");
  ASSERT_TRUE(missing) << "a missing key is no failure";
  EXPECT_FALSE(*missing);
  const std::string id = session->SessionID;
  device::closeSession(*session);

  const Entries log = sim.log();
  const Entries mux = frames(log, "usbmux");
  // One daemon connection lists the devices, and a second carries both the pair-record read and
  // the Connect.
  ASSERT_EQ(kinds(mux), (std::vector<std::string>{"ListDevices", "ReadPairRecord", "Connect"}));
  EXPECT_EQ(mux[0]["header"]["tag"], 1);
  // The pair record and the connect share one connection, tags 1 and 2.
  EXPECT_EQ(mux[1]["conn"], mux[2]["conn"]);
  EXPECT_EQ(mux[1]["header"]["tag"], 1);
  EXPECT_EQ(mux[2]["header"]["tag"], 2);
  for (const auto& frame : mux) {
    EXPECT_EQ(frame["header"]["version"], 1);
    EXPECT_EQ(frame["header"]["type"], 8);
    // The header length counts the 16 header bytes plus the XML body.
    EXPECT_EQ(frame["header"]["length"].get<std::size_t>(), 16 + frame["body"].get<std::string>().size());
  }
  EXPECT_EQ(mux[1]["plist"]["PairRecordID"], "SER-1");
  // 32498 is lockdown's port 62078 (0xF27E) with its two bytes swapped (0x7EF2).
  EXPECT_EQ(mux[2]["plist"]["PortNumber"], 32498);
  EXPECT_EQ(mux[2]["plist"]["DeviceID"], 5);
  expectUnindented(mux);

  const Entries lockdown = frames(log, "lockdown");
  // The three GetValue frames are DeviceName, the battery key and NoSuchKey, in that order.
  ASSERT_EQ(kinds(lockdown), (std::vector<std::string>{"StartSession", "GetValue", "GetValue", "GetValue", "StopSession"}));
  expectUnindented(lockdown);
  // StartSession goes in plain text and carries the pairing identifiers; every later frame is on
  // TLS.
  EXPECT_EQ(lockdown[0]["tls"], false);
  EXPECT_EQ(lockdown[0]["plist"]["ProtocolVersion"], "2");
  EXPECT_TRUE(lockdown[0]["plist"].contains("HostID"));
  EXPECT_TRUE(lockdown[0]["plist"].contains("SystemBUID"));
  for (std::size_t i = 1; i < lockdown.size(); ++i) EXPECT_EQ(lockdown[i]["tls"], true) << i;
  // A query with an empty domain sends no Domain key at all.
  EXPECT_FALSE(lockdown[1]["plist"].contains("Domain"));
  EXPECT_EQ(lockdown[2]["plist"]["Domain"], "com.apple.mobile.battery");
  // StopSession names the session that StartSession returned.
  EXPECT_EQ(lockdown[4]["plist"]["SessionID"], id);
}

TEST(Link, PlainSessionStaysPlain) {
  json phone = phonesim::trustedPhone("SER-2");
  // With sessionTls off, every lockdown frame, StopSession included, must travel in plain text.
  phone["sessionTls"] = false;
  phonesim::Simulator sim(phonesim::configWith({phone}));
  const device::Daemon daemon{sim.address()};
  auto session = device::openSession(daemon, onlyDevice(daemon));
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_FALSE(session->Connection.tls());
  EXPECT_TRUE(device::queryValue(*session, "ProductVersion", ""));
  device::closeSession(*session);
  const Entries lockdown = frames(sim.log(), "lockdown");
  ASSERT_EQ(kinds(lockdown), (std::vector<std::string>{"StartSession", "GetValue", "StopSession"}));
  for (const auto& frame : lockdown) EXPECT_EQ(frame["tls"], false);
}

TEST(Link, SessionWithoutIdSendsNothingWhenClosed) {
  json phone = phonesim::trustedPhone("SER-3");
  // With no SessionID in the answer, the session still works, but closing it sends no StopSession.
  phone["omitSessionID"] = true;
  phone["sessionTls"] = false;
  phonesim::Simulator sim(phonesim::configWith({phone}));
  const device::Daemon daemon{sim.address()};
  auto session = device::openSession(daemon, onlyDevice(daemon));
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_TRUE(session->SessionID.empty());
  EXPECT_TRUE(device::queryValue(*session, "DeviceName", ""));
  device::closeSession(*session);
  EXPECT_EQ(kinds(frames(sim.log(), "lockdown")), (std::vector<std::string>{"StartSession", "GetValue"}));
}

TEST(Link, ServiceTakesTwoDaemonConnectionsAndOnePairRecordWithItsPortSwapped) {
  // Runs once with a TLS service and once with a plain one.
  for (const bool tls : {true, false}) {
    SCOPED_TRACE(tls ? "service TLS" : "plain service");
    json phone = phonesim::trustedPhone("SER-4", 3);
    phone["serviceTls"] = tls;
    phone["servicePorts"] = {{"com.apple.mobile.installation_proxy", 49152}};
    phonesim::Simulator sim(phonesim::configWith({phone}));
    const device::Daemon daemon{sim.address()};
    const auto target = onlyDevice(daemon);
    {
      auto stream = device::openService(daemon, target, device::kInstallationService);
      ASSERT_TRUE(stream) << stream.error().message;
      EXPECT_EQ(stream->tls(), tls);
      ASSERT_TRUE(device::send(*stream, plist::Dict{{"Command", "Browse"}}));
      const auto answer = device::read(*stream);
      ASSERT_TRUE(answer) << answer.error().message;
      EXPECT_EQ(*plist::find(*answer, "Status"), plist::Value("Complete"));
    }
    const Entries log = sim.log();
    const Entries mux = frames(log, "usbmux");
    ASSERT_EQ(kinds(mux),
              (std::vector<std::string>{"ListDevices", "ReadPairRecord", "Connect", "Connect"}));
    // Three daemon connections: the device list, the pair-record read with the lockdown Connect,
    // and the service's own Connect.
    EXPECT_EQ(devicetest::connections(mux).size(), 3u);
    EXPECT_EQ(mux[1]["conn"], mux[2]["conn"]);
    EXPECT_EQ(mux[2]["plist"]["PortNumber"], 32498);
    EXPECT_EQ(mux[3]["header"]["tag"], 1) << "on a connection of its own";
    EXPECT_NE(mux[2]["conn"], mux[3]["conn"]);
    // 49152 (0xC000) swapped is 0x00C0, which is 192.
    EXPECT_EQ(mux[3]["plist"]["PortNumber"], 192);
    EXPECT_EQ(mux[3]["plist"]["DeviceID"], 3);

    const Entries lockdown = frames(log, "lockdown");
    // The lockdown session is stopped once the service is started, and the service keeps its own
    // connection.
    ASSERT_EQ(kinds(lockdown), (std::vector<std::string>{"StartSession", "StartService", "StopSession"}));
    EXPECT_EQ(lockdown[1]["plist"]["Service"], "com.apple.mobile.installation_proxy");
    const Entries service = frames(log, "com.apple.mobile.installation_proxy");
    ASSERT_EQ(service.size(), 1u);
    EXPECT_EQ(service[0]["tls"], tls);
    // The service's only frame travels on the connection opened by the second Connect.
    EXPECT_EQ(service[0]["conn"], mux[3]["conn"]);
  }
}

TEST(Link, PairRecordsOfOlderPhonesAndBothTlsVersionsWork) {
  const struct {
    const char* keys;
    const char* version;
  } cases[] = {{"RSA-1024", ""},   {"RSA-1024", "1.2"}, {"RSA-2048", "1.2"},
               {"RSA-2048", "1.3"}, {"EC-P256", "1.2"},  {"EC-P256", "1.3"}};
  for (const auto& [keys, version] : cases) {
    SCOPED_TRACE(std::string(keys) + ", TLS " + version);
    json phone = phonesim::trustedPhone("SER-5");
    phone["pairRecordKeys"] = keys;
    phone["tlsVersion"] = version;
    phonesim::Simulator sim(phonesim::configWith({phone}));
    const device::Daemon daemon{sim.address()};
    auto session = device::openSession(daemon, onlyDevice(daemon));
    ASSERT_TRUE(session) << session.error().message;
    const auto name = device::queryValue(*session, "DeviceName", "");
    EXPECT_TRUE(name && *name);
    device::closeSession(*session);
    // No pairing may log a tlsFailed event, even when the name query succeeded.
    for (const auto& entry : sim.log()) EXPECT_NE(entry.value("event", ""), "tlsFailed") << entry.dump();
  }
}

TEST(Link, FailuresLeaveNothingOpen) {
  // The three phones fail at different steps: one is not paired, one gets a Connect refused with
  // result 3, and one refuses to start the installation service.
  json untrusted = phonesim::trustedPhone("UNTRUSTED");
  untrusted["paired"] = false;
  json refusing = phonesim::trustedPhone("REFUSING");
  refusing["faults"] = {{"connectResult", 3}};
  json noService = phonesim::trustedPhone("NOSERVICE");
  noService["refuseServices"] = {"com.apple.mobile.installation_proxy"};
  phonesim::Simulator sim(phonesim::configWith({untrusted, refusing, noService}));
  const device::Daemon daemon{sim.address()};
  const auto devices = device::attachedDevices(daemon);
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 3u);
  // Indexes 0, 1 and 2 are taken to be the phones in their configured order.
  EXPECT_FALSE(device::openSession(daemon, (*devices)[0]));
  EXPECT_FALSE(device::openSession(daemon, (*devices)[1]));
  const auto service = device::openService(daemon, (*devices)[2], device::kInstallationService);
  ASSERT_FALSE(service);
  // The error names both the service and the phone's InvalidService reason.
  EXPECT_NE(service.error().message.find("com.apple.mobile.installation_proxy"), std::string::npos);
  EXPECT_NE(service.error().message.find("InvalidService"), std::string::npos);
  // The refused start still stops its session.
  EXPECT_EQ(kinds(frames(sim.log(), "lockdown")), (std::vector<std::string>{"StartSession", "StartService", "StopSession"}));
}

TEST(DaemonAddress, ColonMeansTcpAnythingElseALocalSocket) {
  // An address without a colon is a local socket path.
  const auto local = device::parseDaemonAddress("/var/run/usbmuxd");
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->tcp);
  EXPECT_EQ(local->path, "/var/run/usbmuxd");
  const auto tcp = device::parseDaemonAddress("127.0.0.1:27015");
  ASSERT_TRUE(tcp);
  EXPECT_TRUE(tcp->tcp);
  EXPECT_EQ(tcp->host, "127.0.0.1");
  EXPECT_EQ(tcp->port, 27015);
  // Brackets around an IPv6 host are removed once the port is split off.
  const auto six = device::parseDaemonAddress("[::1]:27015");
  ASSERT_TRUE(six);
  EXPECT_EQ(six->host, "::1");
  for (const char* bad : {"host:", ":27015", "host:port", "host:70000", "host:0", "", "UNIX:"})
    EXPECT_FALSE(device::parseDaemonAddress(bad)) << bad;
  // libusbmuxd's way of writing a local socket, in any letter case; the path may hold colons.
  for (const auto& [text, path] : std::vector<std::pair<std::string, std::string>>{
           {"UNIX:/var/run/usbmuxd", "/var/run/usbmuxd"}, {"unix:/tmp/a:b", "/tmp/a:b"}, {"Unix:relative", "relative"}}) {
    // The UNIX: prefix, matched in any letter case, is removed, and everything after it, colons
    // included, is the path.
    const auto prefixed = device::parseDaemonAddress(text);
    ASSERT_TRUE(prefixed) << text;
    EXPECT_FALSE(prefixed->tcp) << text;
    EXPECT_EQ(prefixed->path, path);
  }

  // The one place the environment is read. Apple's Windows drivers listen on TCP.
#ifdef _WIN32
  const std::string fallback = "127.0.0.1:27015";
#else
  // Outside Windows the fallback is the usual local socket path.
  const std::string fallback = "/var/run/usbmuxd";
#endif
  // An unset variable and an empty one both give the fallback; only a non-empty value is taken as
  // it stands.
  qunsetenv("USBMUXD_SOCKET_ADDRESS");
  EXPECT_EQ(platform::daemonAddress(), fallback);
  qputenv("USBMUXD_SOCKET_ADDRESS", "");
  EXPECT_EQ(platform::daemonAddress(), fallback);
  qputenv("USBMUXD_SOCKET_ADDRESS", "localhost:1");
  EXPECT_EQ(platform::daemonAddress(), "localhost:1");
  // Unset again, so later tests in this process see no leftover address.
  qunsetenv("USBMUXD_SOCKET_ADDRESS");
}

TEST(DaemonAddress, LocalSocketsServeAndAnAbsentDaemonFails) {
  // Port 1 on loopback is expected to have no daemon, and "x" is no port at all.
  std::vector<std::string> absent = {"127.0.0.1:1", "127.0.0.1:x"};
#ifndef _WIN32  // Windows has no local-socket daemon to reach
  // Listen::Local makes the simulator serve a local socket, whose path has no colon and therefore
  // parses as local.
  phonesim::Simulator sim(phonesim::configWith({phonesim::trustedPhone("SER-6")}), phonesim::Simulator::Listen::Local);
  EXPECT_EQ(sim.address().find(':'), std::string::npos);
  for (const std::string& address : {sim.address(), "UNIX:" + sim.address(), "unix:" + sim.address()})
    EXPECT_EQ(onlyDevice(device::Daemon{address}).SerialNumber, "SER-6") << address;
  // A path in the simulator's folder where nothing listens, given bare and with the UNIX: prefix.
  absent.push_back(sim.folder() + "/no-daemon");
  absent.push_back("UNIX:" + sim.folder() + "/no-daemon");
#endif

  // Each absent daemon must make the listing fail rather than return a list.
  for (const std::string& address : absent)
    EXPECT_FALSE(device::attachedDevices(device::Daemon{address})) << address;
}

}  // namespace
