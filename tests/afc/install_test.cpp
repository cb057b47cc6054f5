// Installing an IPA against the phone simulator: through the device command process as the
// window runs it, and in-process for the installation service's many outcomes.
#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "afc/sim_log.h"
#include "app/device_runner.h"
#include "core/ipa.h"
#include "core/process.h"
#include "device/install.h"
#include "fake_ipatool.h"
#include "platform/platform.h"

using afctest::afcPackets;
using afctest::operations;
using nlohmann::json;

namespace {

// These texts are compared byte for byte with the messages the install returns, so any change to
// their wording in the program has to be made here too.
constexpr const char* kTransferFailed = "Не удалось передать IPA на iPhone. Проверьте кабель и свободное место.";
constexpr const char* kConnectionLost = "Связь с iPhone прервалась во время установки.";
constexpr const char* kUnfinished = "iOS не завершила установку.";
constexpr const char* kSessionFailed =
    "Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите.";

// Puts the service's reason between a fixed prefix and fixed advice; the cases below pass the
// phone's Error value, or the program's rendering of a boolean Error.
std::string rejected(const std::string& reason) {
  return "iOS отклонила установку: " + reason + ". Проверьте совместимость IPA и исходный Apple Account.";
}

// A valid IPA in the simulator's scratch folder; `padding` stored bytes make it bigger.
std::string writeIpa(const phonesim::Simulator& simulator, std::uint64_t padding = 70000) {
  // Each simulator has its own scratch folder, so the fixed name never collides between cases; a
  // packaging failure comes back in the out-string and is thrown so the test stops before the
  // phone is contacted.
  const std::string path = simulator.folder() + "/Заметки.ipa";
  std::string failure;
  if (!fake::writePackage(path, {"com.example.notes", "2.1", "Заметки", padding}, failure))
    throw std::runtime_error(failure);
  return path;
}

// Runs the built program the way the window does, always with --device-json in front, and sends it
// to the simulator through USBMUXD_SOCKET_ADDRESS instead of a real daemon.
core::ProcessOutcome runDevice(const phonesim::Simulator& simulator, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--device-json");
  core::ProcessRequest request;
  request.program = VANTORIX_EXE;
  request.arguments = std::move(arguments);
  request.environment = {{"USBMUXD_SOCKET_ADDRESS", simulator.address()}};
  // Standard output and standard error are each capped at 1 << 20 = 1048576 bytes.
  request.outputLimit = request.errorLimit = 1 << 20;
  return core::runProcess(request, core::Token());
}

// The installation service's requests, as the phone decoded them.
std::vector<json> installRequests(const std::vector<json>& log) {
  std::vector<json> requests;
  for (const auto& entry : log) {
    // Only requests the phone received on the installation service's channel count; entries
    // lacking these keys read as empty strings and are skipped, and a request without a plist is
    // kept as a null json.
    if (entry.value("channel", "") == "com.apple.mobile.installation_proxy" && entry.value("dir", "") == "in")
      requests.push_back(entry.value("plist", json()));
  }
  return requests;
}

// The path of a request packet, decoded from its logged arguments (after a mode for open).
std::string loggedPath(const afctest::LoggedPacket& packet) {
  std::string text;
  // The head is hex, and requestHead shows 8 magic bytes plus four 64-bit fields before the
  // arguments, which is 40 bytes or 80 hex digits; so decoding starts at 80, takes two digits per
  // byte and ignores an odd trailing digit.
  for (std::size_t i = 80; i + 1 < packet.head.size(); i += 2) text += static_cast<char>(std::stoi(packet.head.substr(i, 2), nullptr, 16));
  // Open (operation 13) sends an 8-byte mode ahead of the path, so 8 characters are dropped.
  if (packet.operation == 13) text.erase(0, 8);
  // Paths travel NUL-terminated; dropping that byte lets the result match the staging pattern and
  // compare equal to other packets' paths.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Every installation that got as far as staging removes its copy last, on the same stream,
// and (unless nothing was staged) the phone confirms the removal.
void expectStagedCopyRemoved(const std::vector<json>& log, bool somethingStaged = true) {
  const auto sent = afcPackets(log);
  const auto answers = afcPackets(log, "out");
  ASSERT_GE(sent.size(), 3u);
  // The last request the phone received on any AFC stream must be the removal (operation 8).
  const auto& removal = sent.back();
  EXPECT_EQ(removal.operation, 8u);
  // Searching from the end finds the latest file-info request (operation 10), which names this
  // installation's staged file.
  const auto staged = std::find_if(sent.rbegin(), sent.rend(), [](const auto& packet) { return packet.operation == 10; });
  ASSERT_NE(staged, sent.rend());
  EXPECT_EQ(loggedPath(removal), loggedPath(*staged));
  // Every request must have been answered, so the last answer is the reply to the removal.
  ASSERT_EQ(answers.size(), sent.size());
  const std::uint64_t status = somethingStaged ? 0 : 8;  // ObjectNotFound when nothing was written
  // The reply is 48 bytes: the 40-byte header plus an 8-byte status, and it carries the removal's
  // packet number.
  EXPECT_EQ(answers.back().head, afctest::requestHead(48, 48, removal.number, 1, "") + afctest::le64(status));
}

}  // namespace

TEST(Install, DeviceCommandStagesInstallsCleansUpAndTheAppIsListed) {
  // The staging folder exists beforehand, yet each run still begins with a make-directory request.
  phonesim::Simulator simulator(afctest::phoneConfig(json{{"folders", {"/PublicStaging"}}}));
  const std::string ipa = writeIpa(simulator);

  const auto first = runDevice(simulator, {"install", afctest::kSerial, ipa});
  EXPECT_EQ(first.output, "{\"success\":true}\n");
  EXPECT_EQ(first.exitCode, 0);
  // A second install of the same IPA must succeed too, and it gives the log two runs whose staged
  // names can be compared.
  const auto second = runDevice(simulator, {"install", afctest::kSerial, ipa});
  EXPECT_EQ(second.output, "{\"success\":true}\n");

  const auto listed = runDevice(simulator, {"apps", afctest::kSerial});
  // Matched as a substring, so fields after the version may change without breaking the test.
  EXPECT_NE(listed.output.find(R"({"id":"com.example.notes","name":"Заметки","version":"2.1")"), std::string::npos)
      << listed.output;

  const auto log = simulator.log();
  const auto packets = afcPackets(log);
  // Each run: make directory, file info, open, two writes (70 KB and more), close, remove.
  const std::vector<std::uint64_t> oneRun{9, 10, 13, 16, 16, 20, 8};
  std::vector<std::uint64_t> twoRuns = oneRun;
  twoRuns.insert(twoRuns.end(), oneRun.begin(), oneRun.end());
  ASSERT_EQ(operations(packets), twoRuns);
  // Each run opens its own stream whose packet numbers start at zero: with 7 requests per run,
  // packet 7 is numbered 0 again and packet 13 is numbered 6.
  for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].number, i % oneRun.size());
  // 55 bytes: the 40-byte header plus the 15 bytes of "/PublicStaging" and its NUL.
  EXPECT_EQ(packets[0].head, afctest::requestHead(55, 55, 0, 9, std::string_view("/PublicStaging\0", 15)));

  const std::regex staging("/PublicStaging/vantorix-[0-9a-f]{32}\\.ipa");
  // Index 1 is the first run's file-info request and index 8 the second run's, 7 packets later.
  const std::string firstName = loggedPath(packets[1]);
  const std::string secondName = loggedPath(packets[8]);
  EXPECT_TRUE(std::regex_match(firstName, staging)) << firstName;
  EXPECT_TRUE(std::regex_match(secondName, staging)) << secondName;
  EXPECT_NE(firstName, secondName) << "every installation stages under a fresh name";
  // Within the first run the open (index 2) and the removal (index 6) name the same staged file as
  // the file-info request.
  for (const std::size_t at : {2, 6}) EXPECT_EQ(loggedPath(packets[at]), firstName);

  const auto requests = installRequests(log);
  ASSERT_GE(requests.size(), 1u);
  // The Install command names the staged copy by exactly the path that was uploaded, with empty
  // client options.
  EXPECT_EQ(requests[0], (json{{"ClientOptions", json::object()}, {"Command", "Install"}, {"PackagePath", firstName}}));
  expectStagedCopyRemoved(log);
}

// The cases pin the service protocol: an Error key wins even beside Complete; an empty Error text
// does not count; status matching is case-sensitive; a refused make-directory still lets the
// install go on; and with 4999 progress messages Complete arrives as the 5000th and succeeds,
// while 5000 make it the 5001st and the install ends unfinished.
TEST(Install, TheInstallationServiceVerdictDecidesTheOutcome) {
  struct Case {
    const char* what;
    // afc and install become the phone's config members of those names; faults, when not null,
    // goes under the phone's faults.
    json afc, install, faults;
    std::string message;  // empty: installed
  } cases[] = {
      {"progress then Complete", json::object(), {{"progress", 3}}, nullptr, ""},
      {"an existing staging folder", {{"folders", {"/PublicStaging"}}}, json::object(), nullptr, ""},
      {"make directory refused", {{"status", {{"9", 16}}}}, json::object(), nullptr, ""},
      {"an empty Error text", json::object(), {{"messages", {{{"Error", ""}}}}}, nullptr, ""},
      {"the 5000th message completes", json::object(), {{"progress", 4999}}, nullptr, ""},
      {"Complete only as the 5001st", json::object(), {{"progress", 5000}}, nullptr, kUnfinished},
      {"an Error text", json::object(), {{"messages", {{{"Error", "APIInternalError"}}}}, {"finish", "silent"}},
       nullptr, rejected("APIInternalError")},
      {"an Error that is true", json::object(), {{"messages", {{{"Error", true}}}}, {"finish", "silent"}}, nullptr,
       rejected("Да")},
      {"Error beside Complete", json::object(), {{"messages", {{{"Status", "Complete"}, {"Error", "Both"}}}}}, nullptr,
       rejected("Both")},
      {"complete in lower case and a number go on",
       json::object(),
       {{"messages", {{{"Status", "complete"}}, {{"Status", 1}}, {{"Error", "Later"}}}}, {"finish", "silent"}},
       nullptr,
       rejected("Later")},
      {"the phone's refusal", json::object(), json::object(), {{"errors", {{"Install", "DeviceOSVersionTooLow"}}}},
       rejected("DeviceOSVersionTooLow")},
      {"dropped while installing", json::object(), {{"progress", 5}}, {{"dropAfterFrames", {{"com.apple.mobile.installation_proxy", 2}}}},
       kConnectionLost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json config = afctest::phoneConfig(c.afc, c.install);
    // Only cases with faults touch the phone entry; the rest run the trusted phone as phoneConfig
    // builds it.
    if (!c.faults.is_null()) config["phones"][0]["faults"] = c.faults;
    phonesim::Simulator simulator(config);
    const device::Daemon daemon{simulator.address()};
    const auto outcome = device::Install(daemon, afctest::kSerial, writeIpa(simulator));
    // A successful outcome is mapped to "" so that it compares equal to the empty message of the
    // installed cases.
    EXPECT_EQ(outcome ? "" : outcome.error().message, c.message);
    // Whatever the verdict, including a dropped installation channel, the staged copy must be
    // removed last and confirmed.
    expectStagedCopyRemoved(simulator.log());
  }
}

TEST(Install, ASilentInstallationServiceEndsAtItsDeadline) {
  phonesim::Simulator simulator(afctest::phoneConfig(json::object(), {{"finish", "silent"}}));
  const device::Daemon daemon{simulator.address()};
  // With the service never finishing, the run can end only through these limits, and the test
  // expects the lost-connection message rather than the unfinished one.
  const device::InstallLimits limits{std::chrono::seconds(1200), std::chrono::milliseconds(300)};
  const auto outcome = device::Install(daemon, afctest::kSerial, writeIpa(simulator), limits);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, kConnectionLost);
  expectStagedCopyRemoved(simulator.log());
}

TEST(Install, ATransferFailureIsOneSentenceAndTheCopyIsStillRemoved) {
  struct Case {
    const char* what;
    json afc;
    // A broken stream never carries the removal: it goes over a fresh one.
    enum { Removed, NothingToRemove, Reconnected } removal;
  } cases[] = {
      {"no space left", {{"status", {{"16", 18}}}}, Case::Removed},
      {"a directory at the staging path", {{"reportFormat", "S_IFDIR"}}, Case::NothingToRemove},
      {"a refused open answer", {{"answerLength", {{"13", 33554433}}}}, Case::Reconnected},
      {"dropped mid-transfer", {{"dropAfterBytes", 65536}}, Case::Reconnected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    phonesim::Simulator simulator(afctest::phoneConfig(c.afc));
    const device::Daemon daemon{simulator.address()};
    const auto outcome = device::Install(daemon, afctest::kSerial, writeIpa(simulator));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, kTransferFailed);
    const auto log = simulator.log();
    // A failed upload must never reach the installation service.
    EXPECT_TRUE(installRequests(log).empty()) << "the installation service is not asked";
    // Reconnected cases send the removal over a new stream, so only the staging folder check below
    // applies to them; a directory at the staging path means nothing was written, so its removal
    // is answered with ObjectNotFound.
    if (c.removal != Case::Reconnected) expectStagedCopyRemoved(log, c.removal == Case::Removed);
    // stagedFiles reads the folder as the last AFC connection ended, so this holds however the
    // removal was sent.
    EXPECT_EQ(afctest::stagedFiles(log), std::vector<std::string>{});
  }
}

TEST(Install, FailuresToReachThePhoneUseTheirOwnMessages) {
  {
    // A damaged file: the phone is never contacted.
    phonesim::Simulator simulator(afctest::phoneConfig(nullptr));
    const std::string damaged = simulator.folder() + "/damaged.ipa";
    // Text that is not a zip archive makes the inspection fail before any connection.
    std::ofstream(damaged) << "not a zip archive";
    const auto outcome = runDevice(simulator, {"install", afctest::kSerial, damaged});
    EXPECT_EQ(outcome.exitCode, 1);
    device::Result expected;
    // The expected record reuses core::Inspect's own message, so the command must pass the
    // inspection error through unchanged.
    expected.Error = core::Inspect(damaged).error().message;
    EXPECT_EQ(outcome.output, device::writeResult(expected));
    // No accept event in the log means the simulator never took a connection.
    for (const auto& entry : simulator.log()) EXPECT_NE(entry.value("event", ""), "accept") << entry.dump();
  }
  {
    // An unplugged phone: the daemon is asked, the AFC service never started.
    phonesim::Simulator simulator(afctest::phoneConfig(nullptr));
    // This serial differs from kSerial, the only phone configured, so the daemon reports no such
    // device.
    const auto outcome = runDevice(simulator, {"install", "00008110-0000000000000000", writeIpa(simulator)});
    EXPECT_EQ(outcome.output,
              "{\"success\":false,\"error\":\"iPhone отключён. Подключите его кабелем и разблокируйте.\"}\n");
    EXPECT_TRUE(afcPackets(simulator.log()).empty());
  }
  for (const std::string refused : {"com.apple.afc", "com.apple.mobile.installation_proxy"}) {
    // A service the phone will not start; without the installation service the IPA is staged
    // already, and its copy is still removed.
    SCOPED_TRACE(refused);
    json config = afctest::phoneConfig(nullptr);
    config["phones"][0]["refuseServices"] = {refused};
    phonesim::Simulator simulator(config);
    const device::Daemon daemon{simulator.address()};
    const auto outcome = device::Install(daemon, afctest::kSerial, writeIpa(simulator));
    ASSERT_FALSE(outcome);
    // Either refused service yields the same session-failure sentence.
    EXPECT_EQ(outcome.error().message, kSessionFailed);
    if (refused == "com.apple.afc") {
      EXPECT_TRUE(afcPackets(simulator.log()).empty());
    } else {
      expectStagedCopyRemoved(simulator.log());
    }
  }
}

TEST(Install, ReportsTheBytesCopiedThenThePhonesPercentage) {
  phonesim::Simulator simulator(afctest::phoneConfig(json::object(), {{"progress", 3}}));
  const device::Daemon daemon{simulator.address()};
  // 300000 bytes of padding spread the upload over enough writes to produce the three or more copy
  // events asserted below.
  const std::string ipa = writeIpa(simulator, 300000);
  // The total is the IPA's size on disk, read through the platform's UTF-8 path conversion because
  // the file name is not ASCII.
  const std::uint64_t size = std::filesystem::file_size(platform::pathFromUtf8(ipa));
  std::vector<core::Progress> events;
  device::Channel channel;
  channel.progress = [&](const core::Progress& event) { events.push_back(event); };
  ASSERT_TRUE(device::Install(daemon, afctest::kSerial, ipa, channel));

  std::vector<core::Progress> copies, installs;
  // Events are split by step name; anything other than "copy" goes with the installs.
  for (const auto& event : events) (event.step == "copy" ? copies : installs).push_back(event);
  ASSERT_GE(copies.size(), 3u);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i].total, size);
    if (i > 0) {
      // Copy progress may repeat a value but never goes back.
      EXPECT_GE(copies[i].done, copies[i - 1].done);
    }
  }
  EXPECT_EQ(copies.front().done, 0u);
  EXPECT_EQ(copies.back().done, size);
  // Every copy comes before the installation; the service's own words and percentages follow.
  EXPECT_EQ(events.back().step, "install");
  // Three progress messages come through as 22, 45 and 67 out of 100 after a leading install event
  // that has no total, and the final Complete adds no event of its own.
  const std::vector<core::Progress> expected = {{"install", 0, 0, ""},
                                                {"install", 22, 100, "InstallingApplication"},
                                                {"install", 45, 100, "InstallingApplication"},
                                                {"install", 67, 100, "InstallingApplication"}};
  EXPECT_EQ(installs, expected);
}

// A stop asked for in the middle of the upload (the phone answers each write after 20 ms, so the
// transfer is still under way when the third write is acknowledged).
TEST(Install, AStopMidTransferLeavesNothingStaged) {
  phonesim::Simulator simulator(afctest::phoneConfig(json{{"writeDelayMs", 20}}));
  const device::Daemon daemon{simulator.address()};
  device::Channel channel;
  std::uint64_t lastCopied = 0;
  channel.progress = [&](const core::Progress& event) {
    lastCopied = event.done;
    // The stop is asked for from inside the progress callback once 3 × 65536 = 196608 bytes are
    // reported copied.
    if (event.done >= 3 * 65536) channel.stop.cancel();
  };
  const auto outcome = device::Install(daemon, afctest::kSerial, writeIpa(simulator, 2000000), channel);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "Операция остановлена или iPhone не ответил вовремя.");
  // A last value of exactly 196608 shows no copy progress was reported after the stop.
  EXPECT_EQ(lastCopied, 3u * 65536);
  const auto log = simulator.log();
  EXPECT_TRUE(installRequests(log).empty());
  EXPECT_EQ(afctest::stagedFiles(log), std::vector<std::string>{});
  // Even after a stop, the removal is the last request and the phone confirms it.
  expectStagedCopyRemoved(log);
}

// The window's way: the runner hears the real device command's progress and, on cancel, asks it
// to stop instead of killing it, so the staged copy goes.
TEST(Install, ACancelledRunnerLeavesNothingStaged) {
  phonesim::Simulator simulator(afctest::phoneConfig(json{{"writeDelayMs", 20}}));
  const app::ProcessDeviceRunner runner(VANTORIX_EXE, simulator.address());
  core::Token token;
  std::vector<core::Progress> heard;
  // 4000000 bytes of padding at 20 ms per write keep the child uploading well past its first copy
  // event.
  const auto outcome = runner.run(token, app::DeviceRequest::install(afctest::kSerial, writeIpa(simulator, 4000000)),
                                  [&](const core::Progress& event) {
                                    heard.push_back(event);
                                    // Cancelling on the first non-zero copy event sets the token
                                    // while bytes are still moving.
                                    if (event.step == "copy" && event.done > 0) token.cancel();
                                  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "Операция остановлена или iPhone не ответил вовремя.");
  ASSERT_FALSE(heard.empty());
  // The last event heard is short of its total, so the run ended before the upload completed.
  EXPECT_LT(heard.back().done, heard.back().total);
  const auto log = simulator.log();
  EXPECT_TRUE(installRequests(log).empty());
  EXPECT_EQ(afctest::stagedFiles(log), std::vector<std::string>{});
}
