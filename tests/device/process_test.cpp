// The device commands as the window runs them: the real program with "--device-json",
// started through the runner, against the phone simulator.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/device_runner.h"
#include "core/process.h"
#include "phonesim/harness/harness.h"

namespace {

using nlohmann::json;

// Starts the program named by VANTORIX_PROGRAM through the runner the window uses, pointing it at
// the given daemon address with a fresh token for each call.
core::Expected<device::Payload> run(const std::string& daemon, const app::DeviceRequest& request) {
  return app::ProcessDeviceRunner(VANTORIX_PROGRAM, daemon).run(core::Token(), request);
}

TEST(DeviceCommand, DevicesAppsAndInfoEndToEnd) {
  json phone = phonesim::trustedPhone("00008110-001A2B3C4D5E801E");
  phone["values"]["DeviceName"] = "Телефон <Анны> & Co";
  phone["apps"] = {{{"CFBundleIdentifier", "com.example.a"}, {"CFBundleDisplayName", "Фото & видео"}, {"CFBundleVersion", "5"}}};
  phonesim::Simulator sim(phonesim::configWith({phone}));

  const auto devices = run(sim.address(), app::DeviceRequest::devices());
  ASSERT_TRUE(devices) << devices.error().message;
  EXPECT_EQ(devices->Phones, (std::vector<core::Phone>{{"00008110-001A2B3C4D5E801E", "Телефон <Анны> & Co", "17.5.1"}}));

  const auto apps = run(sim.address(), app::DeviceRequest::apps("00008110-001A2B3C4D5E801E"));
  ASSERT_TRUE(apps) << apps.error().message;
  // The app has no store metadata, so both store fields come back empty.
  EXPECT_EQ(apps->Apps, (std::vector<core::App>{{"com.example.a", "Фото & видео", "5", "", ""}}));

  const auto info = run(sim.address(), app::DeviceRequest::info("00008110-001A2B3C4D5E801E"));
  ASSERT_TRUE(info) << info.error().message;
  // Info always yields twelve rows in this setup, with the device name first.
  ASSERT_EQ(info->Details.size(), 12u);
  EXPECT_EQ(info->Details[0].Value, "Телефон <Анны> & Co");

  // The child's own line, as printed.
  core::ProcessRequest request;
  request.program = VANTORIX_PROGRAM;
  // The trailing extra argument must not stop the command from succeeding.
  request.arguments = {"--device-json", "devices", "ignored"};
  // The daemon address reaches the child only through this environment variable; outputLimit caps
  // how much of its output is captured.
  request.environment = {{"USBMUXD_SOCKET_ADDRESS", sim.address()}};
  request.outputLimit = 4096;
  const auto outcome = core::runProcess(request, core::Token());
  EXPECT_EQ(outcome.exitCode, 0);
  // The exact line the child prints: one JSON object with a trailing newline, which the runner
  // parses.
  EXPECT_EQ(outcome.output,
            "{\"phones\":[{\"id\":\"00008110-001A2B3C4D5E801E\",\"name\":\"Телефон \\u003cАнны\\u003e \\u0026 Co\","
            "\"ios\":\"17.5.1\"}],\"success\":true}\n");
}

TEST(DeviceCommand, AbsentDaemonGivesEachCommandsMessage) {
  const struct {
    app::DeviceRequest request;
    const char* message;
  } cases[] = {
      {app::DeviceRequest::devices(),
       "Не найден Apple Mobile Device Service. Установите iTunes с сайта Apple и перезапустите компьютер."},
      {app::DeviceRequest::apps("SOME-ID"), "Служба подключения Apple недоступна."},
      {app::DeviceRequest::info("SOME-ID"), "Служба подключения Apple недоступна."},
  };
  for (const auto& [request, message] : cases) {
    // A loopback address on port 1, where the test expects no daemon. The devices command gives
    // its own installation hint, while apps and info share the generic "unavailable" sentence.
    const auto result = run("127.0.0.1:1", request);
    ASSERT_FALSE(result) << message;
    EXPECT_EQ(result.error().message, message);
  }
}

// A configuration file that would end every TLS session if OpenSSL read it (ciphers the phone
// does not offer). The program starts OpenSSL without any, whatever OPENSSL_CONF names.
TEST(DeviceCommand, NoOpenSslConfigurationReachesTheProgram) {
  json phone = phonesim::trustedPhone("00008110-001A2B3C4D5E801E");
  phone["apps"] = {{{"CFBundleIdentifier", "com.example.a"}, {"CFBundleDisplayName", "A"}, {"CFBundleVersion", "5"}}};
  phonesim::Simulator sim(phonesim::configWith({phone}));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString configuration = folder.filePath(QStringLiteral("openssl.cnf"));
  QFile file(configuration);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The planted configuration limits TLS to cipher settings the phone does not offer, so any
  // session would fail if OpenSSL loaded it.
  file.write("openssl_conf = planted\n[planted]\nssl_conf = planted_ssl\n[planted_ssl]\nsystem_default = planted_tls\n"
             "[planted_tls]\nCipherString = aNULL\nCiphersuites = TLS_AES_128_CCM_8_SHA256\n");
  file.close();

  core::ProcessRequest request;
  request.program = VANTORIX_PROGRAM;
  request.arguments = {"--device-json", "apps", "00008110-001A2B3C4D5E801E"};
  // OPENSSL_CONF points at the planted file; exit code 0 and the full app list show it was not
  // read.
  request.environment = {{"USBMUXD_SOCKET_ADDRESS", sim.address()}, {"OPENSSL_CONF", configuration.toStdString()}};
  request.outputLimit = 4096;
  const auto outcome = core::runProcess(request, core::Token());
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output,
            "{\"apps\":[{\"id\":\"com.example.a\",\"name\":\"A\",\"version\":\"5\",\"storeID\":\"\",\"storeVersionID\":\"\"}],"
            "\"success\":true}\n");
}

// Waits out the real 30-second deadline once, to show it ends before the runner's 35 seconds.
TEST(DeviceCommand, InfoFromAPhoneThatFallsSilentSucceedsWithinTheRunnersLimit) {
  json phone = phonesim::trustedPhone("SILENT");
  // The phone answers two queries and then stops replying, so only the early rows get real values.
  phone["faults"] = {{"silentAfterQueries", 2}};
  phonesim::Simulator sim(phonesim::configWith({phone}));
  const auto info = run(sim.address(), app::DeviceRequest::info("SILENT"));
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info->Details.size(), 12u);
  // Row 1 is the model from an early answer; rows 2 to 10 get the placeholder for values the phone
  // never sent, and row 11 is not checked.
  EXPECT_EQ(info->Details[1].Value, "iPhone15,2");
  for (std::size_t row = 2; row < 11; ++row) EXPECT_EQ(info->Details[row].Value, "Не предоставлено iOS") << row;
}

}  // namespace
