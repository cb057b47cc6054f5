// The device command process against a hostile daemon and phone, over a real socket: whatever
// they send within the protocol's limits, the child stays within 256 MiB, prints one record of
// at most 8 MiB with a Russian message before the runner's 35 seconds, and says no more than
// the phone's texts allow.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "child_run.h"
#include "device/result.h"
#include "fake_ipatool.h"
#include "hostile_daemon.h"

namespace {

using namespace std::chrono_literals;
using hostile::Channel;
using hostile::Reply;
using hostile::Request;

// 256 MiB in KiB, the unit of peakKiB; kMostOutput is 8 MiB in bytes.
constexpr long kMostKiB = 256 * 1024;
constexpr std::size_t kMostOutput = 8388608;
const std::string kSerial = "HOSTILE-1";
const std::string kNoDaemon =
    "Не найден Apple Mobile Device Service. Установите iTunes с сайта Apple и перезапустите компьютер.";
const std::string kNoList = "iPhone не передал список приложений. Проверьте разблокировку и доверие.";
const std::string kNotGiven = "Не предоставлено iOS";

// Measurements of one child run; record stays default-constructed when the output does not decode.
struct Outcome {
  device::Result record;
  std::size_t outputSize = 0;
  long peakKiB = 0;
  std::chrono::steady_clock::duration elapsed{};
};

// Runs the program's device command against the daemon; every run must give one record within
// the bounds, whatever else the case expects of it.
Outcome command(const hostile::Daemon& daemon, std::vector<std::string> words) {
  // The program path and the JSON flag go first, so words[2] below is the command name:
  // {"devices"} becomes {program, "--device-json", "devices"}.
  words.insert(words.begin(), {VANTORIX_EXE, "--device-json"});
  // The child finds the daemon only through USBMUXD_SOCKET_ADDRESS, set to this daemon's socket
  // path.
  const childrun::ChildRun run = childrun::run(words, {"USBMUXD_SOCKET_ADDRESS=" + daemon.address()});
  Outcome outcome;
  outcome.outputSize = run.output.size();
  outcome.peakKiB = run.peakKiB;
  outcome.elapsed = run.elapsed;
  const auto record = device::readResult(run.output);
  EXPECT_TRUE(record) << run.output.substr(0, 200);
  if (record) outcome.record = *record;
  EXPECT_LE(run.output.size(), kMostOutput);
  EXPECT_LT(run.peakKiB, kMostKiB);
  EXPECT_LT(run.elapsed, 35s);
  // A record with an error must come with exit code 1, and one without an error with exit code 0.
  EXPECT_EQ(run.exitCode, outcome.record.Error.empty() ? 0 : 1);
  std::cout << "[ measured ] " << words[2] << ": peak " << run.peakKiB / 1024 << " MiB, "
            << std::chrono::duration_cast<std::chrono::milliseconds>(run.elapsed).count() << " ms, record "
            << run.output.size() << " bytes\n";
  return outcome;
}

// A daemon whose phone is tame except where `change` answers (it returns nothing to leave a
// request to the tame phone).
hostile::Daemon phone(std::function<std::optional<Reply>(const Request&)> change, plist::Array apps = {}) {
  // change and apps are copied into the script, which outlives this call. The Daemon can be
  // neither copied nor moved, so it is returned through guaranteed copy elision.
  return hostile::Daemon([change, apps](const Request& request) {
    if (auto reply = change(request)) return *reply;
    return hostile::tame(request, {kSerial}, apps);
  });
}

// Most significant byte first over `bytes` bytes, for the binary plist's big-endian integers.
std::string bigEndian(std::uint64_t value, int bytes) {
  std::string out(static_cast<std::size_t>(bytes), '\0');
  for (int i = 0; i < bytes; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
  return out;
}

// A binary property list whose top array repeats one reference `count` times: tiny per item
// on the wire, a whole value per item once read.
std::string repeatedReference(std::size_t count) {
  // Object 0, at arrayAt, is the array: marker 0xAF, its count as a following 4-byte integer
  // (0x12), then `count` one-byte references, all to object 1, the single true at trueAt. The
  // offset table gives both offsets in 4 bytes each. The 32-byte trailer gives the offset size 4,
  // the reference size 1, 2 objects, top object 0 and the table's position. The whole list is
  // count + 55 bytes.
  std::string out = "bplist00";
  const std::size_t arrayAt = out.size();
  out += '\xAF';
  out += '\x12' + bigEndian(count, 4);
  out += std::string(count, '\x01');
  const std::size_t trueAt = out.size();
  out += '\x09';
  const std::size_t table = out.size();
  out += bigEndian(arrayAt, 4) + bigEndian(trueAt, 4);
  out += std::string(6, '\0') + '\x04' + '\x01' + bigEndian(2, 8) + bigEndian(0, 8) + bigEndian(table, 8);
  return out;
}

// A minimal app entry whose version is "1".
plist::Dict app(std::string id, std::string name) {
  return plist::Dict{{"CFBundleIdentifier", std::move(id)}, {"CFBundleDisplayName", std::move(name)}, {"CFBundleVersion", "1"}};
}

// Each case replaces only the ListDevices answer; any device list the program cannot use must read
// as a missing daemon.
TEST(HostileDaemon, DeviceListsThatAreNoListFailAsTheDaemon) {
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"one reference repeated through 32 MiB", repeatedReference(33554416 - 64)},
      {"no property list", "garbage"},
      {"a list that is no array", hostile::xml(plist::Dict{{"DeviceList", "none"}})},
  };
  // repeatedReference(33554416 - 64) is 33554407 bytes, or 33554423 with the usbmux header, just
  // under 32 MiB (33554432).
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    // The script captures body by reference; each daemon is destroyed at the end of its iteration,
    // while body is still alive.
    const hostile::Daemon daemon = phone([&](const Request& request) -> std::optional<Reply> {
      if (request.kind == "ListDevices") return Reply{hostile::usbmuxFrame(body)};
      return std::nullopt;
    });
    EXPECT_EQ(command(daemon, {"devices"}).record.Error, kNoDaemon);
  }
}

// Pairing asks the daemon for a stored record first. An answer that does not decode says
// nothing about a record: it must not pass for a stored record whose session then works.
TEST(HostileDaemon, APairRecordAnswerThatDoesNotDecodeIsNoStoredRecord) {
  const hostile::Daemon daemon = phone([](const Request& request) -> std::optional<Reply> {
    if (request.kind == "ReadPairRecord") return Reply{hostile::usbmuxFrame("garbage")};
    return std::nullopt;
  });
  EXPECT_EQ(command(daemon, {"pair", kSerial}).record.Error, "iPhone не отвечает. Отключите и снова подключите кабель.");
}

TEST(HostileDaemon, SilentPhonesCostTheScanFiveSecondsEach) {
  const hostile::Daemon daemon([](const Request& request) {
    // Only pair-record reads for the two silent serials go unanswered. GOOD is the third serial,
    // so it gets DeviceID 3 and the name "Телефон 3".
    if (request.kind == "ReadPairRecord" && request.message.find("PairRecordID")->second != plist::Value("GOOD"))
      return Reply{"", false, true};
    return hostile::tame(request, {"SILENT-1", "SILENT-2", "GOOD"});
  });
  const Outcome outcome = command(daemon, {"devices"});
  // Silent phones still appear, with the fallback name and no version.
  EXPECT_EQ(outcome.record.Phones, (std::vector<core::Phone>{{"SILENT-1", "iPhone", ""},
                                                             {"SILENT-2", "iPhone", ""},
                                                             {"GOOD", "Телефон 3", "17.5"}}));
  // Two silent phones at about five seconds each must stay under 15 s in total.
  EXPECT_LT(outcome.elapsed, 15s);
}

TEST(HostileDaemon, ASilentServiceEndsTheCommandBeforeTheRunnersLimit) {
  const hostile::Daemon daemon = phone([](const Request& request) -> std::optional<Reply> {
    // Every installation-service request goes unanswered while lockdown answers normally.
    if (request.channel == Channel::Installation) return Reply{"", false, true};
    return std::nullopt;
  });
  EXPECT_EQ(command(daemon, {"apps", kSerial}).record.Error, kNoList);
}

TEST(HostileDaemon, HugeTextsAreCutSoTheRecordStaysSmall) {
  // 16 MiB of text used as the device name.
  const std::string huge(16 << 20, 'x');
  {
    const hostile::Daemon daemon = phone([&](const Request& request) -> std::optional<Reply> {
      // The reply is a bare Value with no Request key, still framed as a plist.
      if (request.kind == "GetValue" && request.message.find("Key")->second == plist::Value("DeviceName"))
        return Reply{hostile::plistFrame(hostile::xml(plist::Dict{{"Value", huge}}))};
      return std::nullopt;
    });
    const Outcome outcome = command(daemon, {"devices"});
    ASSERT_EQ(outcome.record.Phones.size(), 1u);
    EXPECT_EQ(outcome.record.Phones[0].Name, std::string(device::kLongestPhoneText, 'x'));
  }
  {
    plist::Array apps;
    // 30 apps with 1 MiB names make a Browse answer of about 30 MiB.
    for (int i = 0; i < 30; ++i) apps.push_back(app("com.example.a" + std::to_string(i), std::string(1 << 20, 'x')));
    const hostile::Daemon daemon = phone([](const Request&) { return std::optional<Reply>(); }, apps);
    const Outcome outcome = command(daemon, {"apps", kSerial});
    ASSERT_EQ(outcome.record.Apps.size(), 30u);
    EXPECT_EQ(outcome.record.Apps[0].Name.size(), device::kLongestPhoneText);
  }
  {
    const hostile::Daemon daemon = phone([](const Request& request) -> std::optional<Reply> {
      if (request.kind == "GetValue" && request.message.find("Key")->second == plist::Value("SerialNumber"))
        return Reply{hostile::plistFrame(hostile::xml(plist::Dict{{"Value", plist::Data(1 << 20, 0)}})) };
      return std::nullopt;
    });
    const Outcome outcome = command(daemon, {"info", kSerial});
    ASSERT_EQ(outcome.record.Details.size(), 12u);
    EXPECT_EQ(outcome.record.Details[4].Value.size(), device::kLongestPhoneText);
    EXPECT_TRUE(outcome.record.Details[4].Value.starts_with("[0 0 0"));
  }
}

TEST(HostileDaemon, AnswersThatExplodeWhenDecodedAreRefusedWithinMemory) {
  // Store metadata in the old text form, millions of tiny items filling the largest frame.
  std::string items = "(";
  // 11 Mi items of two bytes each, about 22 MiB of text inside one app entry.
  for (int i = 0; i < (11 << 20); ++i) items += "a,";
  items += ")";
  plist::Dict withMetadata = app("com.example.meta", "Meta");
  withMetadata["iTunesMetadata"] = plist::Data(items.begin(), items.end());
  {
    const hostile::Daemon daemon = phone([](const Request&) { return std::optional<Reply>(); }, {withMetadata});
    const Outcome outcome = command(daemon, {"apps", kSerial});
    // The app is still listed with its plain fields, and the two remaining fields are empty.
    EXPECT_EQ(outcome.record.Apps, (std::vector<core::App>{{"com.example.meta", "Meta", "1", "", ""}}));
  }
  std::string tags = "<plist>";
  while (tags.size() < 33554432 - 16) tags += "<a/>";
  // Both Browse answers come close to 32 MiB. One is a flat run of empty XML elements, and the
  // other is the binary plist whose single reference repeats 33554368 times. Each must fail as no
  // list while the child stays within the memory limit.
  for (const std::string& answer : {tags, repeatedReference(33554432 - 64)}) {
    const hostile::Daemon daemon = phone([&](const Request& request) -> std::optional<Reply> {
      if (request.kind == "Browse") return Reply{hostile::plistFrame(answer)};
      return std::nullopt;
    });
    EXPECT_EQ(command(daemon, {"apps", kSerial}).record.Error, kNoList);
  }
}

TEST(HostileDaemon, AServiceThatHangsUpGetsARussianSentence) {
  const hostile::Daemon daemon = phone([](const Request& request) -> std::optional<Reply> {
    // 32498 is lockdown's port as sent in Connect. Every other Connect gets a success result and
    // then the connection closes, so the service hangs up as soon as it starts.
    if (request.kind == "Connect" && request.message.find("PortNumber")->second != plist::Value(32498))
      return Reply{hostile::usbmuxFrame(hostile::xml(plist::Dict{{"MessageType", "Result"}, {"Number", 0}})), true};
    return std::nullopt;
  });
  EXPECT_EQ(command(daemon, {"apps", kSerial}).record.Error, kNoList);
}

TEST(HostileDaemon, ARefusedFrameLengthEndsTheSessionAtOnce) {
  // After the refused length come bytes that would read as the start of another frame.
  const hostile::Daemon daemon = phone([](const Request& request) -> std::optional<Reply> {
    // Only the ProductType query gets the refused frame. Row 0 still holds the name answered
    // earlier, and the rows after it must read as not given, because the session ends instead of
    // reading the following bytes as a new frame.
    if (request.kind == "GetValue" && request.message.find("Key")->second == plist::Value("ProductType"))
      return Reply{std::string("\xFF\xFF\xFF\xFF\x00\x00\x10\x00", 8) + "partial"};
    return std::nullopt;
  });
  const Outcome outcome = command(daemon, {"info", kSerial});
  ASSERT_EQ(outcome.record.Details.size(), 12u);
  EXPECT_EQ(outcome.record.Details[0].Value, "Телефон 1");
  for (std::size_t row = 1; row < 11; ++row) EXPECT_EQ(outcome.record.Details[row].Value, kNotGiven) << row;
  // Ending at once, rather than waiting for the stated length, keeps the run under 10 s.
  EXPECT_LT(outcome.elapsed, 10s);
}

TEST(HostileDaemon, AFileInfoAnswerOfZeroBytesCostsNoMemory) {
  const hostile::Daemon daemon = phone([](const Request& request) -> std::optional<Reply> {
    // Operation 10 on the file service gets a packet of exactly 32 MiB: 40 header bytes and
    // 33554392 zero bytes of data.
    if (request.channel == Channel::Files && request.kind == "10")
      return Reply{hostile::afcPacket(2, "", std::string(33554432 - 40, '\0'))};
    return std::nullopt;
  });
  const std::string ipa = testing::TempDir() + "hostile.ipa";
  std::string failure;
  // A small package is written for the install to send; on failure the reason is printed.
  ASSERT_TRUE(fake::writePackage(ipa, {"com.example.notes", "2.1", "Заметки", 1000}, failure)) << failure;
  const Outcome outcome = command(daemon, {"install", kSerial, ipa});
  // The install must still succeed: the oversized answer costs no memory and raises no error.
  EXPECT_TRUE(outcome.record.Error.empty()) << outcome.record.Error;
}

}  // namespace
