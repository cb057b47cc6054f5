// Removing an application: through the device command process as the window runs it, and
// in-process for the installation service's outcomes, against the phone simulator.
#include <gtest/gtest.h>

#include "app/device_runner.h"
#include "device/uninstall.h"
#include "log_view.h"
#include "phonesim/harness/harness.h"

namespace {

using nlohmann::json;

constexpr const char* kSerial = "00008110-001A2B3C4D5E801E";
constexpr const char* kService = "com.apple.mobile.installation_proxy";

// Replaces the trusted phone's apps with the given bundles; each ID also serves as the display
// name, with version "1".
json phoneWith(std::vector<std::string> bundles) {
  json phone = phonesim::trustedPhone(kSerial);
  phone["apps"] = json::array();
  for (const std::string& bundle : bundles)
    phone["apps"].push_back({{"CFBundleIdentifier", bundle}, {"CFBundleDisplayName", bundle}, {"CFBundleVersion", "1"}});
  return phone;
}

core::Expected<device::Payload> run(const phonesim::Simulator& sim, const app::DeviceRequest& request) {
  return app::ProcessDeviceRunner(VANTORIX_PROGRAM, sim.address()).run(core::Token(), request);
}

// A failed listing returns an empty vector, so a broken phone reads the same as one with no apps.
std::vector<std::string> listed(const phonesim::Simulator& sim) {
  std::vector<std::string> ids;
  const auto apps = run(sim, app::DeviceRequest::apps(kSerial));
  if (apps)
    for (const core::App& app : apps->Apps) ids.push_back(app.ID);
  return ids;
}

TEST(Uninstall, TheCommandRemovesTheApplicationAndSaysNoMore) {
  phonesim::Simulator sim(phonesim::configWith({phoneWith({"com.example.keep", "com.example.gone"})}));
  const auto removed = run(sim, app::DeviceRequest::uninstall(kSerial, "com.example.gone"));
  ASSERT_TRUE(removed) << removed.error().message;
  // A successful removal returns an empty payload.
  EXPECT_EQ(*removed, device::Payload{});
  EXPECT_EQ(listed(sim), std::vector<std::string>{"com.example.keep"});

  // One request on the installation service, exactly as the phone expects it.
  std::vector<json> requests;
  // Keeps only Uninstall requests on the installation-service channel, to prove exactly one was
  // sent.
  for (const auto& frame : devicetest::frames(sim.log(), kService))
    if (devicetest::kind(frame) == "Uninstall") requests.push_back(frame);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["plist"], (json{{"ApplicationIdentifier", "com.example.gone"},
                                        {"ClientOptions", json::object()},
                                        {"Command", "Uninstall"}}));
}

TEST(Uninstall, AnInvalidBundleIsRefusedBeforeAnyContact) {
  phonesim::Simulator sim(phonesim::configWith({phoneWith({"com.example.keep"})}));
  // Cases: empty, containing a slash, containing a space, and 256 characters long; all get the
  // same refusal.
  for (const std::string& bundle : std::vector<std::string>{"", "com.example/app", "com example", std::string(256, 'a')}) {
    SCOPED_TRACE(bundle);
    const auto refused = run(sim, app::DeviceRequest::uninstall(kSerial, bundle));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Не выбрано приложение.");
  }
  // No "accept" event in the log means the command never connected to the simulator.
  for (const auto& entry : sim.log()) EXPECT_NE(entry.value("event", ""), "accept") << entry.dump();
}

TEST(Uninstall, TheInstallationServiceVerdictDecidesTheOutcome) {
  const std::string lost = "Связь с iPhone прервалась во время удаления.";
  struct Case {
    const char* what;
    json uninstall, faults;
    std::string message;  // empty: removed
  } cases[] = {
      {"progress then Complete", {{"progress", 3}}, nullptr, ""},
      {"the 5000th message completes", {{"progress", 4999}}, nullptr, ""},
      {"Complete only as the 5001st", {{"progress", 5000}}, nullptr, "iOS не завершила удаление."},
      {"the phone's refusal", json::object(), {{"errors", {{"Uninstall", "APIInternalError"}}}},
       "iOS не удалила приложение: APIInternalError."},
      {"Error beside Complete", {{"messages", {{{"Status", "Complete"}, {"Error", "Both"}}}}}, nullptr,
       "iOS не удалила приложение: Both."},
      {"dropped while removing", {{"progress", 5}}, {{"dropAfterFrames", {{kService, 2}}}}, lost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json phone = phoneWith({"com.example.gone"});
    phone["uninstall"] = c.uninstall;
    // Cases with null faults leave the phone's fault settings untouched.
    if (!c.faults.is_null()) phone["faults"] = c.faults;
    phonesim::Simulator sim(phonesim::configWith({phone}));
    const auto outcome = device::Uninstall(device::Daemon{sim.address()}, kSerial, "com.example.gone");
    // Success maps to an empty string, so one comparison covers both outcomes.
    EXPECT_EQ(outcome ? "" : outcome.error().message, c.message);
  }
}

TEST(Uninstall, FailuresToReachThePhoneUseTheirOwnMessages) {
  phonesim::Simulator sim(phonesim::configWith({phoneWith({"com.example.gone"})}));
  // A serial the simulator does not know is reported as an unplugged phone.
  const auto unplugged = run(sim, app::DeviceRequest::uninstall("00008110-0000000000000000", "com.example.gone"));
  ASSERT_FALSE(unplugged);
  EXPECT_EQ(unplugged.error().message, "iPhone отключён. Подключите его кабелем и разблокируйте.");

  json refusing = phoneWith({"com.example.gone"});
  // The phone refuses to start the installation service, which surfaces as the session sentence.
  refusing["refuseServices"] = {kService};
  phonesim::Simulator refusingSim(phonesim::configWith({refusing}));
  const auto refused = device::Uninstall(device::Daemon{refusingSim.address()}, kSerial, "com.example.gone");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите.");
}

}  // namespace
