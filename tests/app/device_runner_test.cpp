#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/device_runner.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kStopped = "Операция остановлена или iPhone не ответил вовремя.";
constexpr const char* kInvalid = "Модуль iPhone не передал корректный ответ.";

using app::DeviceRequest;

const app::ProcessDeviceRunner kStub(CHILD_STUB);

core::Expected<device::Payload> run(const std::string& scenario, const core::Token& token = core::Token()) {
  return kStub.run(token, DeviceRequest::apps(scenario));
}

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
  };
  for (const auto& [request, words] : cases) {
    EXPECT_EQ(app::commandWords(request), words);
    const auto parsed = app::requestFrom(words);
    ASSERT_TRUE(parsed) << words[0];
    EXPECT_EQ(*parsed, request);
  }
  EXPECT_EQ(app::requestFrom({"devices", "S", "more"}), DeviceRequest::devices());
  EXPECT_EQ(app::requestFrom({"info", "S", "more"}), DeviceRequest::info("S"));
  EXPECT_EQ(app::timeLimit(app::DeviceCommand::Install), std::chrono::seconds(1800));
  EXPECT_EQ(app::timeLimit(app::DeviceCommand::Apps), std::chrono::seconds(35));
  EXPECT_EQ(app::timeLimit(app::DeviceCommand::Uninstall), std::chrono::seconds(300));
  // A missing bundle identifier is left to the command, which refuses it before any contact.
  EXPECT_EQ(app::requestFrom({"uninstall", "S"}), DeviceRequest::uninstall("S", ""));
}

TEST(RunDevice, PassesNonEmptyArgumentsOnly) {
  const auto both = kStub.run(core::Token(), DeviceRequest::install("args", "a b.ipa"));
  ASSERT_TRUE(both) << both.error().message;
  const std::vector<core::Detail> expected = {{"1", "--device-json"}, {"2", "install"}, {"3", "args"}, {"4", "a b.ipa"}};
  EXPECT_EQ(both->Details, expected);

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
  const auto result = app::ProcessDeviceRunner("./no-such-program").run(core::Token(), DeviceRequest::devices());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kInvalid);
}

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
  const auto result = run("sleep:20000", core::Token().derive(100ms));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kStopped);
}

TEST(RunDevice, CancelledBeforeStartIsStopped) {
  core::Token token;
  token.cancel();
  const auto result = run("echo:{\"success\":true}", token);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kStopped);
}

}  // namespace
