// libimobiledevice's clients (idevice_id, ideviceinfo, ideviceinstaller) against the phone
// simulator. They are written by others from the same protocols, so what they print is checked
// against the configuration the simulator was given, never against our own client's reading.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/process.h"
#include "ipa/libzip_writer.h"
#include "phonesim/harness/harness.h"
#include "plist/plist.h"

using nlohmann::json;

namespace {

constexpr const char* kDemoSerial = "00008110-001A2B3C4D5E801E";

// The clients, found on PATH. A missing one fails the test: setup installs them.
struct Peers {
  std::string id, info, installer, pair;
  std::string missing;
};

Peers findPeers() {
  Peers peers;
  const auto find = [&](const char* name, const char* package, std::string& path) {
    path = QStandardPaths::findExecutable(QString::fromUtf8(name)).toStdString();
    if (path.empty()) peers.missing += std::string(name) + " (Debian package " + package + ") ";
  };
  find("idevice_id", "libimobiledevice-utils", peers.id);
  find("ideviceinfo", "libimobiledevice-utils", peers.info);
  find("idevicepair", "libimobiledevice-utils", peers.pair);
  find("ideviceinstaller", "ideviceinstaller", peers.installer);
  return peers;
}

// libusbmuxd's form of a daemon address: "127.0.0.1:PORT", or "UNIX:" and a socket path.
std::string peerAddress(const phonesim::Simulator& simulator, phonesim::Simulator::Listen listen) {
  return listen == phonesim::Simulator::Listen::Local ? "UNIX:" + simulator.address() : simulator.address();
}

struct PeerRun {
  int exitCode = -1;
  std::string output, error;
};

PeerRun run(const std::string& program, std::vector<std::string> arguments, const std::string& address) {
  core::ProcessRequest request;
  request.program = program;
  request.arguments = std::move(arguments);
  request.environment = {{"USBMUXD_SOCKET_ADDRESS", address}};
  request.outputLimit = request.errorLimit = 16 << 20;
  // A client that hangs fails the test instead of holding up the suite.
  const auto outcome = core::runProcess(request, core::Token().derive(std::chrono::seconds(60)));
  return PeerRun{outcome.cancelled ? -1 : outcome.exitCode, outcome.output, outcome.error};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

json readJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return json::parse(in);
}

// ideviceinfo prints "Key: value" per line; texts as they are, numbers in decimal, booleans
// as true or false.
std::map<std::string, std::string> infoLines(const std::string& output) {
  std::map<std::string, std::string> out;
  for (const auto& line : lines(output)) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

std::map<std::string, std::string> asInfoLines(const json& values) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : values.items()) out[key] = value.is_string() ? value.get<std::string>() : value.dump();
  return out;
}

// ideviceinstaller's listing: a header, then `id, "CFBundleVersion", "CFBundleDisplayName"`.
std::string listingLine(const json& app) {
  return app["CFBundleIdentifier"].get<std::string>() + ", \"" + app["CFBundleVersion"].get<std::string>() + "\", \"" +
         app["CFBundleDisplayName"].get<std::string>() + "\"";
}

constexpr const char* kListingHeader = "CFBundleIdentifier, CFBundleVersion, CFBundleDisplayName";

// Our device command process against the simulator; its one record.
std::string ours(const char* command, const std::string& address, const std::string& more = {}) {
  core::ProcessRequest request;
  request.program = VANTORIX_EXE;
  request.arguments = {"--device-json", command, kDemoSerial};
  if (!more.empty()) request.arguments.push_back(more);
  request.environment = {{"USBMUXD_SOCKET_ADDRESS", address}};
  request.outputLimit = 1 << 20;
  return core::runProcess(request, core::Token().derive(std::chrono::seconds(160))).output;
}

class PeerClients : public ::testing::Test {
 protected:
  void SetUp() override {
    peers_ = findPeers();
    ASSERT_TRUE(peers_.missing.empty()) << "the test peers are not installed: " << peers_.missing
                                        << "- run scripts/setup.sh";
  }
  Peers peers_;
};

TEST_F(PeerClients, ListTheDemoPhoneOverBothAddressForms) {
  for (const auto listen : {phonesim::Simulator::Listen::Tcp, phonesim::Simulator::Listen::Local}) {
    phonesim::Simulator simulator(readJson(PHONESIM_DEMO), listen);
    const std::string address = peerAddress(simulator, listen);
    SCOPED_TRACE(address);
    const PeerRun usb = run(peers_.id, {"-l"}, address);
    EXPECT_EQ(usb.exitCode, 0) << usb.error;
    EXPECT_EQ(lines(usb.output), std::vector<std::string>{kDemoSerial});
    // The Wi-Fi entry is kept too, which libusbmuxd does only when it has its network facts.
    const PeerRun both = run(peers_.id, {"-l", "-n"}, address);
    EXPECT_EQ(both.exitCode, 0) << both.error;
    EXPECT_EQ(lines(both.output), (std::vector<std::string>{std::string(kDemoSerial) + " (USB)",
                                                             std::string(kDemoSerial) + " (Network)"}));
  }
}

TEST_F(PeerClients, InfoShowsTheConfiguredValuesInsideASessionOnly) {
  const json demo = readJson(PHONESIM_DEMO);
  const json& phone = demo["phones"][0];
  phonesim::Simulator simulator(demo);
  const std::string address = simulator.address();

  const PeerRun all = run(peers_.info, {"-u", kDemoSerial}, address);
  EXPECT_EQ(all.exitCode, 0) << all.error;
  EXPECT_EQ(infoLines(all.output), asInfoLines(phone["values"]));

  for (const char* domain : {"com.apple.mobile.battery", "com.apple.disk_usage"}) {
    const PeerRun values = run(peers_.info, {"-u", kDemoSerial, "-q", domain}, address);
    EXPECT_EQ(values.exitCode, 0) << values.error;
    EXPECT_EQ(infoLines(values.output), asInfoLines(phone["domains"][domain])) << domain;
  }

  const PeerRun name = run(peers_.info, {"-u", kDemoSerial, "-k", "DeviceName"}, address);
  EXPECT_EQ(name.output, phone["values"]["DeviceName"].get<std::string>() + "\n");

  // Without a session ("simple" mode) a phone tells only the values that identify it.
  const PeerRun simple = run(peers_.info, {"-u", kDemoSerial, "-s"}, address);
  const auto shown = infoLines(simple.output);
  EXPECT_EQ(shown.at("ProductVersion"), phone["values"]["ProductVersion"]);
  EXPECT_EQ(shown.at("UniqueDeviceID"), kDemoSerial);
  EXPECT_FALSE(shown.contains("SerialNumber"));
  const PeerRun battery = run(peers_.info, {"-u", kDemoSerial, "-s", "-q", "com.apple.mobile.battery"}, address);
  EXPECT_EQ(battery.output, "");
}

// The peer presents the pair record's root certificate where our client presents the host
// one, reads the SystemBUID from the daemon, and turns the connection back to plain text after
// StopSession; records of current and of older phones both serve.
TEST_F(PeerClients, SessionsWorkWithTheRecordsOfCurrentAndOlderPhones) {
  for (const char* keys : {"RSA-2048", "RSA-1024"}) {
    SCOPED_TRACE(keys);
    json phone = phonesim::trustedPhone(kDemoSerial);
    phone["pairRecordKeys"] = keys;
    phonesim::Simulator simulator(phonesim::configWith({phone}));
    const PeerRun name = run(peers_.info, {"-u", kDemoSerial, "-k", "DeviceName"}, simulator.address());
    EXPECT_EQ(name.output, phone["values"]["DeviceName"].get<std::string>() + "\n") << name.error;

    std::vector<std::string> events;
    for (const json& entry : simulator.log())
      if (entry.value("channel", "") == "lockdown" && entry.contains("event")) events.push_back(entry["event"]);
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "tls", "plain"}));
  }
}

// 2000 user applications with Cyrillic and Latin names, and two of the system's that a listing
// of user applications leaves out.
json manyApps() {
  json apps = json::array();
  for (int i = 0; i < 2000; ++i) {
    const std::string number = std::to_string(i);
    apps.push_back({{"CFBundleIdentifier", "ru.example.app" + number},
                    {"CFBundleDisplayName", (i % 3 ? "Приложение «Ёлка» №" : "App Store item ") + number},
                    {"CFBundleName", "App" + number},
                    {"CFBundleShortVersionString", std::to_string(1 + i % 9) + "." + std::to_string(i % 40)},
                    {"CFBundleVersion", std::to_string(1000 + i)},
                    {"iTunesMetadata", {{"$plist", {{"itemId", 1400000000 + i}}}}}});
  }
  for (const char* id : {"com.apple.mobilesafari", "com.apple.camera"})
    apps.push_back({{"ApplicationType", "System"},
                    {"CFBundleIdentifier", id},
                    {"CFBundleDisplayName", id},
                    {"CFBundleVersion", "1"}});
  return apps;
}

TEST_F(PeerClients, InstallerListsTwoThousandApplicationsOfTheRequestedType) {
  json phone = phonesim::trustedPhone(kDemoSerial);
  phone["apps"] = manyApps();
  phonesim::Simulator simulator(phonesim::configWith({phone}), phonesim::Simulator::Listen::Tcp, false);

  std::vector<std::string> users{kListingHeader}, systems{kListingHeader};
  for (const json& app : phone["apps"]) (app.contains("ApplicationType") ? systems : users).push_back(listingLine(app));

  const PeerRun listing = run(peers_.installer, {"-u", kDemoSerial, "-l"}, simulator.address());
  EXPECT_EQ(listing.exitCode, 0) << listing.error;
  EXPECT_EQ(lines(listing.output), users);

  const PeerRun system = run(peers_.installer, {"-u", kDemoSerial, "-l", "-o", "list_system"}, simulator.address());
  EXPECT_EQ(lines(system.output), systems);
  const PeerRun all = run(peers_.installer, {"-u", kDemoSerial, "-l", "-o", "list_all"}, simulator.address());
  EXPECT_EQ(lines(all.output).size(), users.size() + systems.size() - 1);
}

// A small IPA as the store delivers it: the bundle's Info.plist and executable, and the store
// metadata at the top.
std::string writeIpa(const std::string& folder) {
  const std::string path = folder + "/Погода.ipa";
  const std::string info = plist::toXml(plist::Value(plist::Dict{{"CFBundleIdentifier", "ru.example.weather"},
                                                                  {"CFBundleDisplayName", "Погода Плюс"},
                                                                  {"CFBundleExecutable", "Weather"},
                                                                  {"CFBundleName", "Weather"},
                                                                  {"CFBundleShortVersionString", "3.2.1"},
                                                                  {"CFBundleVersion", "321.7"}}));
  const std::string metadata = plist::toXml(plist::Value(
      plist::Dict{{"itemId", std::int64_t{1122334455}}, {"softwareVersionExternalIdentifier", std::int64_t{870000001}}}));
  if (!ipatest::writeDeflated(path, {{"Payload/Weather.app/Info.plist", info},
                                     {"Payload/Weather.app/Weather", std::string(4096, '\x7f')},
                                     {"iTunesMetadata.plist", metadata}}))
    throw std::runtime_error("cannot write the IPA");
  return path;
}

TEST_F(PeerClients, InstallerInstallsAnIpaThatBothClientsThenList) {
  json phone = phonesim::trustedPhone(kDemoSerial);
  phone["apps"] = json::array({manyApps()[0]});
  phonesim::Simulator simulator(phonesim::configWith({phone}));
  const std::string address = simulator.address();

  const PeerRun install = run(peers_.installer, {"-u", kDemoSerial, "-i", writeIpa(simulator.folder())}, address);
  EXPECT_EQ(install.exitCode, 0) << install.output << install.error;
  EXPECT_NE(install.output.find("Install: Complete"), std::string::npos) << install.output;

  const PeerRun listing = run(peers_.installer, {"-u", kDemoSerial, "-l"}, address);
  EXPECT_EQ(lines(listing.output), (std::vector<std::string>{kListingHeader, listingLine(phone["apps"][0]),
                                                             "ru.example.weather, \"321.7\", \"Погода Плюс\""}));

  // The full entry keeps both versions apart and the store metadata the installer sent along.
  const PeerRun full = run(peers_.installer, {"-u", kDemoSerial, "-l", "-o", "xml"}, address);
  const auto parsed = plist::parse(std::string_view(full.output));
  ASSERT_TRUE(parsed && parsed->get<plist::Array>()) << full.output;
  const auto text = [](const plist::Value& app, std::string_view key) {
    const plist::Value* value = app.find(key);
    return value && value->get<std::string>() ? *value->get<std::string>() : std::string("(none)");
  };
  const auto& entries = *parsed->get<plist::Array>();
  const auto installed = std::find_if(entries.begin(), entries.end(),
                                      [&](const plist::Value& app) { return text(app, "CFBundleIdentifier") == "ru.example.weather"; });
  ASSERT_NE(installed, entries.end());
  EXPECT_EQ(text(*installed, "CFBundleShortVersionString"), "3.2.1");
  EXPECT_EQ(text(*installed, "CFBundleVersion"), "321.7");
  EXPECT_EQ(text(*installed, "ApplicationType"), "User");
  EXPECT_TRUE(installed->find("iTunesMetadata"));

  // Our own client reads the same phone the same way.
  const std::string output = ours("apps", address);
  const json record = json::parse(output, nullptr, false);
  ASSERT_TRUE(record.is_object()) << output;
  ASSERT_EQ(record.value("apps", json::array()).size(), 2u) << output;
  EXPECT_EQ(record["apps"][1], (json{{"id", "ru.example.weather"},
                                     {"name", "Погода Плюс"},
                                     {"version", "3.2.1"},
                                     {"storeID", "1122334455"},
                                     {"storeVersionID", "870000001"}}));
}

// The simulator's side of removing an application, against the peer's uninstall; then our own
// uninstall, and the peer's listing shows what is left.
TEST_F(PeerClients, InstallerAndOurCommandRemoveApplications) {
  json phone = phonesim::trustedPhone(kDemoSerial);
  const json apps = manyApps();
  phone["apps"] = json::array({apps[0], apps[1], apps[2]});
  phonesim::Simulator simulator(phonesim::configWith({phone}));
  const std::string address = simulator.address();

  const PeerRun removed = run(peers_.installer, {"-u", kDemoSerial, "-U", "ru.example.app1"}, address);
  EXPECT_EQ(removed.exitCode, 0) << removed.output << removed.error;
  EXPECT_NE(removed.output.find("Uninstall: Complete"), std::string::npos) << removed.output;
  const PeerRun afterPeer = run(peers_.installer, {"-u", kDemoSerial, "-l"}, address);
  EXPECT_EQ(lines(afterPeer.output), (std::vector<std::string>{kListingHeader, listingLine(apps[0]), listingLine(apps[2])}));

  EXPECT_EQ(ours("uninstall", address, "ru.example.app0"), "{\"success\":true}\n");
  const PeerRun afterOurs = run(peers_.installer, {"-u", kDemoSerial, "-l"}, address);
  EXPECT_EQ(lines(afterOurs.output), (std::vector<std::string>{kListingHeader, listingLine(apps[2])}));
}

// A phone that has never trusted this computer and whose owner taps "Доверять" at once.
json untrustedPhone() {
  json phone = phonesim::trustedPhone(kDemoSerial);
  phone["paired"] = false;
  phone["values"]["WiFiAddress"] = "a4:83:e7:5c:21:0e";
  phone["trustPrompt"] = {{"acceptAfter", 0}};
  return phone;
}

// Our phone side against an independent host: the peer's own pair record, its certificates
// and its escrow bag, serve its sessions, and unpairing ends them.
TEST_F(PeerClients, PairValidateAndUnpairPassAgainstThePhoneSide) {
  const json phone = untrustedPhone();
  phonesim::Simulator simulator(phonesim::configWith({phone}));
  const std::string address = simulator.address();

  const PeerRun pair = run(peers_.pair, {"-u", kDemoSerial, "pair"}, address);
  EXPECT_EQ(pair.exitCode, 0) << pair.output << pair.error;
  EXPECT_NE(pair.output.find("SUCCESS: Paired with device " + std::string(kDemoSerial)), std::string::npos) << pair.output;
  const PeerRun validate = run(peers_.pair, {"-u", kDemoSerial, "validate"}, address);
  EXPECT_EQ(validate.exitCode, 0) << validate.output << validate.error;
  EXPECT_NE(validate.output.find("SUCCESS: Validated pairing"), std::string::npos) << validate.output;

  const PeerRun name = run(peers_.info, {"-u", kDemoSerial, "-k", "DeviceName"}, address);
  EXPECT_EQ(name.output, phone["values"]["DeviceName"].get<std::string>() + "\n") << name.error;

  const PeerRun unpair = run(peers_.pair, {"-u", kDemoSerial, "unpair"}, address);
  EXPECT_EQ(unpair.exitCode, 0) << unpair.output << unpair.error;
  EXPECT_NE(unpair.output.find("SUCCESS: Unpaired"), std::string::npos) << unpair.output;
  // The peer's validate would pair by itself without a record; ours says the record is gone.
  EXPECT_NE(ours("info", address).find("\"unpaired\":true"), std::string::npos);
}

// Our host side against the peer: the record our "pair" leaves at the daemon serves the peer's
// sessions, and our "unpair" removes it.
TEST_F(PeerClients, InfoOpensASessionWithTheRecordOurPairMade) {
  const json phone = untrustedPhone();
  phonesim::Simulator simulator(phonesim::configWith({phone}));
  const std::string address = simulator.address();
  EXPECT_EQ(ours("pair", address), "{\"success\":true}\n");
  const PeerRun name = run(peers_.info, {"-u", kDemoSerial, "-k", "DeviceName"}, address);
  EXPECT_EQ(name.output, phone["values"]["DeviceName"].get<std::string>() + "\n") << name.error;
  const PeerRun battery = run(peers_.info, {"-u", kDemoSerial, "-q", "com.apple.mobile.battery"}, address);
  EXPECT_EQ(infoLines(battery.output), asInfoLines(phone["domains"]["com.apple.mobile.battery"])) << battery.error;
  const PeerRun validate = run(peers_.pair, {"-u", kDemoSerial, "validate"}, address);
  EXPECT_EQ(validate.exitCode, 0) << validate.output << validate.error;

  EXPECT_EQ(ours("unpair", address), "{\"success\":true}\n");
  EXPECT_NE(ours("info", address).find("\"unpaired\":true"), std::string::npos);
}

}  // namespace
