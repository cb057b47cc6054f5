/*
 * Tests the app-side runner that starts a helper program (CHILD_STUB) as a child process, passes
 * it a device command as words and turns the one JSON record it prints, and any progress lines,
 * into a result. Each test passes a scenario text where a serial or path would go, and the
 * expectations show the stub acting on it. The cases check four things: how requests map to
 * command words and back, how each child outcome becomes success or one of two fixed messages, how
 * cancellation, deadlines and the stop grace end a run, and how progress events are paced and kept
 * within bounds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/device_runner.h"

namespace {

using namespace std::chrono_literals;

// The message expected whenever a run ends because its token was cancelled, before or during the
// run, or its deadline passed.
constexpr const char* kStopped = "Операция остановлена или iPhone не ответил вовремя.";
// The message expected for every answer that cannot be taken as one record: empty or non-JSON
// output, text after the record, a crash, output past the size limit, or a program that cannot be
// started.
constexpr const char* kInvalid = "Модуль iPhone не передал корректный ответ.";

using app::DeviceRequest;

// run is callable on a const runner, so every test reuses this one instance and supplies its own
// token and request to each call.
const app::ProcessDeviceRunner kStub(CHILD_STUB);

// Puts the scenario in the serial slot of an apps request. The default token has no deadline and
// is not cancelled, so only the scenario decides the outcome.
core::Expected<device::Payload> run(const std::string& scenario, const core::Token& token = core::Token()) {
  return kStub.run(token, DeviceRequest::apps(scenario));
}

// Round trip between requests and the words the child receives.
TEST(DeviceRequest, WordsGoBothWays) {
  const struct {
    DeviceRequest request;
    std::vector<std::string> words;
  } cases[] = {
      {DeviceRequest::devices(), {"devices"}},
      {DeviceRequest::apps("S"), {"apps", "S"}},
      {DeviceRequest::info("S"), {"info", "S"}},
      {DeviceRequest::install("S", "Папка/a b.ipa"), {"install", "S", "Папка/a b.ipa"}},
      {DeviceRequest::uninstall("S", "com.example.a"), {"uninstall", "S", "com.example.a"}},
      {DeviceRequest::pair("S"), {"pair", "S"}},
      {DeviceRequest::unpair("S"), {"unpair", "S"}},
  };
  // Each request must give exactly these words and parse back to an equal request. The install
  // path with a space and Cyrillic letters stays one word.
  for (const auto& [request, words] : cases) {
    EXPECT_EQ(app::commandWords(request), words);
    const auto parsed = app::requestFrom(words);
    ASSERT_TRUE(parsed) << words[0];
    EXPECT_EQ(*parsed, request);
  }
  // Surplus words are dropped rather than rejected: devices ignores everything after its name, and
  // info keeps only the serial.
  EXPECT_EQ(app::requestFrom({"devices", "S", "more"}), DeviceRequest::devices());
  EXPECT_EQ(app::requestFrom({"info", "S", "more"}), DeviceRequest::info("S"));
  // Limits differ per command: install allows 1800 s, uninstall 300 s, pair 150 s and apps 35 s.
  EXPECT_EQ(app::timeLimit(app::DeviceCommand::Install), std::chrono::seconds(1800));
  EXPECT_EQ(app::timeLimit(app::DeviceCommand::Apps), std::chrono::seconds(35));
  EXPECT_EQ(app::timeLimit(app::DeviceCommand::Uninstall), std::chrono::seconds(300));
  // A missing bundle identifier is left to the command, which refuses it before any contact.
  EXPECT_EQ(app::requestFrom({"uninstall", "S"}), DeviceRequest::uninstall("S", ""));
  EXPECT_EQ(app::timeLimit(app::DeviceCommand::Pair), std::chrono::seconds(150));
  // A pair request without a serial does not parse, and the error carries the no-iPhone-chosen
  // message.
  EXPECT_EQ(app::requestFrom({"pair"}).error().message, "Не выбран iPhone");
}

// The "args" scenario makes the stub answer with its own arguments as Details numbered from 1. For
// install it receives the flag, the command, the serial and the path, and the path arrives as one
// argument despite its space.
TEST(RunDevice, PassesNonEmptyArgumentsOnly) {
  const auto both = kStub.run(core::Token(), DeviceRequest::install("args", "a b.ipa"));
  ASSERT_TRUE(both) << both.error().message;
  const std::vector<core::Detail> expected = {{"1", "--device-json"}, {"2", "install"}, {"3", "args"}, {"4", "a b.ipa"}};
  EXPECT_EQ(both->Details, expected);

  // An apps request has no fourth word, so only three arguments reach the child and no empty one
  // is added.
  const auto first = kStub.run(core::Token(), DeviceRequest::apps("args"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Details.size(), 3u);
}

TEST(RunDevice, DecodesTheRecordAndItsEscapes) {
  const auto result = run(R"(echo:{"apps":[{"id":"com.a","name":"A \u0026 B"}],"success":true,"extra":1})");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->Apps.size(), 1u);
  EXPECT_EQ(result->Apps[0].Name, "A & B");
}

// How the child's exit and record combine into a result.
TEST(RunDevice, OutcomesOfTheChild) {
  const struct {
    std::string scenario;
    std::string error;  // empty: success
  } cases[] = {
      {"echo:{\"success\":false,\"error\":\"iPhone отключён.\"}", "iPhone отключён."},
      {"exit:1:{\"success\":false,\"error\":\"Текст ошибки\"}", "Текст ошибки"},
      {"echo:{\"success\":false}", ""},  // only the error text decides
      {"exit:3:{\"success\":true}", "exit status 3"},
      {"echo:", kInvalid},
      {"echo:not json", kInvalid},
      {"echo:{\"success\":true}{}", kInvalid},
      {"crash", kInvalid},
      {"bytes:8388608", ""},
      {"bytes:8388609", kInvalid},
  };
  // A record saying success false still succeeds here unless it has an error text. An error text
  // becomes the message even with exit status 1. A nonzero exit without one gives "exit status N".
  // Output of exactly 8388608 bytes is accepted and one byte more is invalid.
  for (const auto& c : cases) {
    const auto result = run(c.scenario);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.scenario << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result) << c.scenario;
      EXPECT_EQ(result.error().message, c.error) << c.scenario;
    }
  }
}

TEST(RunDevice, MissingExecutableIsNotAValidAnswer) {
  // A program that cannot be started gives the same message as a garbled answer, not a separate
  // launch error.
  const auto result = app::ProcessDeviceRunner("./no-such-program").run(core::Token(), DeviceRequest::devices());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kInvalid);
}

// The stub would sleep 20 s. Cancelling after 200 ms must end the run with kStopped well within 10
// s, so the run does not wait for the child to finish by itself.
TEST(RunDevice, CancellationKillsTheChildAndWins) {
  core::Token token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    token.cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto result = run("sleep:20000", token);
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(RunDevice, CallerDeadlineEndsTheRun) {
  // A deadline on the caller's token acts like cancellation: 100 ms into a 20 s sleep the run ends
  // with kStopped.
  const auto result = run("sleep:20000", core::Token().derive(100ms));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kStopped);
}

// A token cancelled before run is called wins even over a scenario that would succeed at once.
TEST(RunDevice, CancelledBeforeStartIsStopped) {
  core::Token token;
  token.cancel();
  const auto result = run("echo:{\"success\":true}", token);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kStopped);
}

// Progress events of a run, with the moments they arrived.
struct Heard {
  // Kept in step with at: at[i] is the moment events[i] was received.
  std::vector<core::Progress> events;
  std::vector<std::chrono::steady_clock::time_point> at;
  // The sink captures this, so the Heard must outlive every run it is given to.
  core::ProgressSink sink() {
    return [this](const core::Progress& event) {
      events.push_back(event);
      at.push_back(std::chrono::steady_clock::now());
    };
  }
};

// Progress is forwarded at most once per 100 ms with the first at once, so a run that took 1.05 s
// may pass on at most 11 events. Gaps are checked against 99 ms to allow clock rounding.
TEST(RunDevice, ProgressArrivesPacedAndTheRecordStillCounts) {
  Heard heard;
  const auto started = std::chrono::steady_clock::now();
  const auto result = kStub.run(core::Token(), DeviceRequest::apps("progress:200000"), heard.sink());
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_FALSE(heard.events.empty());
  // At most one event per 100 ms, the first at once.
  EXPECT_LE(heard.events.size(), static_cast<std::size_t>(took / 100ms) + 1);
  for (std::size_t i = 1; i < heard.at.size(); ++i) EXPECT_GE(heard.at[i] - heard.at[i - 1], 99ms);
  // The first event passed on is step copy, 1 of 200000, with empty text.
  EXPECT_EQ(heard.events.front(), (core::Progress{"copy", 1, 200000, {}}));
}

TEST(RunDevice, GarbageOnTheChannelIsIgnored) {
  Heard heard;
  const auto result = kStub.run(core::Token(), DeviceRequest::apps("garbage"), heard.sink());
  ASSERT_TRUE(result) << result.error().message;
  // Only the one good line that follows no endless one; nothing else reaches the caller.
  ASSERT_EQ(heard.events.size(), 1u);
  EXPECT_EQ(heard.events[0], (core::Progress{"install", 60, 100, "Копируем"}));
}

// The file name mixes the gtest random seed with a clock reading so repeated or parallel runs do
// not share a file. The stub gets it as the install path.
TEST(RunDevice, AStoppedInstallMayTidyUpFirst) {
  const std::filesystem::path mark = std::filesystem::temp_directory_path() /
                                     ("vantorix-stop-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                      "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  core::Token token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    token.cancel();
  });
  // After a cancel at 300 ms the result is still kStopped, but the file must hold "tidied",
  // showing the child was given time to clean up before it ended.
  const auto result = kStub.run(token, DeviceRequest::install("stoppable", mark.string()));
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kStopped);
  std::stringstream text;
  text << std::ifstream(mark).rdbuf();  // closed again at once: Windows removes no open file
  EXPECT_EQ(text.str(), "tidied");
  // Removed here so the temp directory keeps no marks from earlier runs.
  std::filesystem::remove(mark);
}

// deaf ignores the stop request, so the run can only end once the install grace has passed and the
// child is killed. The elapsed time must be at least that grace and under 20 s.
TEST(RunDevice, AChildThatIgnoresTheStopIsKilledAfterTheGrace) {
  core::Token token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    token.cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto result = kStub.run(token, DeviceRequest::install("deaf", "x.ipa"));
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kStopped);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, app::stopGrace(app::DeviceCommand::Install));
  EXPECT_LT(took, 20s);
}

// progressLine ends with a newline, and readProgressLine accepts the line with or without it, as
// the two reads below show.
TEST(ProgressLine, GoesBothWaysWithinItsBounds) {
  const core::Progress event{"install", 60, 100, "InstallingApplication"};
  const std::string line = core::progressLine(event);
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(core::readProgressLine(std::string_view(line).substr(0, line.size() - 1)), event);
  // Long texts are cut where no character breaks, so the line always fits.
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += "ж";
  // A 100-byte step is cut to kLongestStep. The 1000 two-byte letters make 2000 bytes of text,
  // which is cut to at most kLongestProgressText bytes.
  const core::Progress wordy{std::string(100, 's'), 1, 0, long_text};
  const auto back = core::readProgressLine(core::progressLine(wordy));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->step.size(), core::kLongestStep);
  EXPECT_LE(back->text.size(), core::kLongestProgressText);
  // A phone's name may hold anything: control characters escape six times their size, bytes
  // that are not UTF-8 become U+FFFD; the line still fits and reads back.
  const core::Progress odd{"prompt", 0, 0, std::string(150, '\x01') + std::string(50, '\xff')};
  const auto oddBack = core::readProgressLine(core::progressLine(odd));
  ASSERT_TRUE(oddBack);
  // All 150 control bytes survive the round trip, and the first 0xFF comes back as the three-byte
  // U+FFFD.
  EXPECT_TRUE(oddBack->text.starts_with(std::string(150, '\x01') + "\xEF\xBF\xBD"));
  EXPECT_LE(oddBack->text.size(), core::kLongestProgressText);
}

}  // namespace
