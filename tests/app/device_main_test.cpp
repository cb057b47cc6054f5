// The program's command line, checked from outside: exact bytes on standard output and the
// exit status.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "core/process.h"

namespace {

// Only standard output and the exit status are kept from a run.
struct Outcome {
  std::string output;
  int status;
};

// Arguments reach the program exactly as given, with no mode flag added.
Outcome vantorix(std::vector<std::string> args) {
  core::ProcessRequest request;
  request.program = VANTORIX_EXE;
  request.arguments = std::move(args);
  // A daemon address where nothing listens, so no test reaches a real phone.
  request.environment = {{"USBMUXD_SOCKET_ADDRESS", "127.0.0.1:1"}};
  // Only the output limit is set here, unlike the install tests, which cap standard error too.
  request.outputLimit = 1 << 20;
  const core::ProcessOutcome outcome = core::runProcess(request, core::Token());
  return {outcome.output, outcome.exitCode};
}

std::string failure(const std::string& message) { return "{\"success\":false,\"error\":\"" + message + "\"}\n"; }

TEST(CommandLine, SelfTestPrintsBuildFacts) {
  // The record reports the helper hash as embedded exactly when the built-in constant is 64
  // characters long.
  const std::string embedded = std::string_view(app::kExpectedToolSha256).size() == 64 ? "true" : "false";
  const std::string record = "{\"helperHashEmbedded\":" + embedded +
                             ",\"iphoneTested\":false,\"networkTested\":false,\"version\":\"" + std::string(app::kVersion) + "\","
                             "\"windows\":true}\n";
  // Arguments after --self-test, even --device-json, change neither the record nor the status.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--self-test"}, {"--self-test", "x", "--device-json"}}) {
    const Outcome run = vantorix(args);
    EXPECT_EQ(run.output, record);
    EXPECT_EQ(run.status, 0);
  }
}

TEST(CommandLine, DeviceCommandArgumentErrors) {
  // The cases show that command names are matched case-sensitively, that install and uninstall
  // reject missing and extra arguments with the same message, and that an app identifier
  // containing a slash is refused.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--device-json"}, "Не указана команда"},
      {{"--device-json", "APPS", "S"}, "Неизвестная команда"},
      {{"--device-json", "Devices"}, "Неизвестная команда"},
      {{"--device-json", "apps"}, "Не выбран iPhone"},
      {{"--device-json", "info"}, "Не выбран iPhone"},
      {{"--device-json", "install"}, "Не выбран iPhone"},
      {{"--device-json", "install", "S"}, "Не выбран IPA"},
      {{"--device-json", "install", "S", "a.ipa", "extra"}, "Не выбран IPA"},
      {{"--device-json", "uninstall"}, "Не выбран iPhone"},
      {{"--device-json", "uninstall", "S"}, "Не выбрано приложение."},
      {{"--device-json", "uninstall", "S", "com.example.a", "extra"}, "Не выбрано приложение."},
      {{"--device-json", "uninstall", "S", "com.example/a"}, "Не выбрано приложение."},
  };
  for (const auto& c : cases) {
    const Outcome run = vantorix(c.args);
    // The last argument labels the failing case.
    EXPECT_EQ(run.output, failure(c.message)) << c.args.back();
    EXPECT_EQ(run.status, 1) << c.args.back();
  }
}

TEST(CommandLine, DevicesIgnoresFurtherArguments) {
  const Outcome plain = vantorix({"--device-json", "devices"});
  const Outcome extra = vantorix({"--device-json", "devices", "S", "more"});
  EXPECT_EQ(plain.output, extra.output);
  EXPECT_EQ(plain.status, extra.status);
  // devices prints a record even when no daemon answers at the given address.
  EXPECT_FALSE(plain.output.empty());
}

TEST(CommandLine, ModeArgumentsAreCaseSensitive) {
  // Another spelling opens the window (offscreen here), which runs until it is ended.
  const QTemporaryDir data;
  core::ProcessRequest request;
  request.program = VANTORIX_EXE;
  request.arguments = {"--DEVICE-JSON"};
  request.environment = {{"USBMUXD_SOCKET_ADDRESS", "127.0.0.1:1"},
                         {"AppData", data.path().toStdString()},
                         {"QT_QPA_PLATFORM", "offscreen"}};
  request.outputLimit = 1 << 20;
  // The window does not exit by itself, so the three-second deadline cancels the run; a cancelled
  // outcome with empty output shows that no device command ran.
  const core::ProcessOutcome outcome = core::runProcess(request, core::Token().derive(std::chrono::seconds(3)));
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(outcome.output, "");
}

}  // namespace
