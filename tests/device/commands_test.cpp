// Scan, lookup, Apps and Info in this process against the phone simulator.
#include <gtest/gtest.h>

#include <chrono>

#include "device/device.h"
#include "device/discovery.h"
#include "device/info.h"
#include "log_view.h"
#include "phonesim/harness/harness.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What Info shows for a value the phone left out, refused or answered too late.
const std::string kNotGiven = "Не предоставлено iOS";

// Keeps only the values, in order, so a result can be compared with fullValues.
std::vector<std::string> values(const std::vector<core::Detail>& details) {
  std::vector<std::string> out;
  for (const auto& detail : details) out.push_back(detail.Value);
  return out;
}

// Scan lists only phones with a USB connection, in configuration order, so WIRELESS is absent. An
// untrusted or session-refusing phone still appears, named iPhone with an empty iOS version, while
// a phone with an empty name keeps that empty name.
TEST(Scan, ListsCablePhonesInOrderWithDefaultsWhereTheSessionFails) {
  json both = phonesim::trustedPhone("BOTH");
  both["connections"] = {"Network", "USB"};
  json untrusted = phonesim::trustedPhone("UNTRUSTED");
  untrusted["paired"] = false;
  json wireless = phonesim::trustedPhone("WIRELESS");
  wireless["connections"] = {"Network"};
  json unnamed = phonesim::trustedPhone("UNNAMED");
  unnamed["values"]["DeviceName"] = "";
  json refusing = phonesim::trustedPhone("REFUSING");
  refusing["faults"] = {{"errors", {{"StartSession", "InvalidHostID"}}}};
  phonesim::Simulator sim(phonesim::configWith({both, untrusted, wireless, unnamed, refusing}));
  const device::Daemon daemon{sim.address()};

  const auto scan = device::Scan(daemon);
  ASSERT_TRUE(scan) << scan.error().message;
  EXPECT_EQ(scan->Phones, (std::vector<core::Phone>{{"BOTH", "iPhone Анны", "17.5.1"},
                                                    {"UNTRUSTED", "iPhone", ""},
                                                    {"UNNAMED", "", "17.5.1"},
                                                    {"REFUSING", "iPhone", ""}}));

  // For a phone with both connections, lookup must return the USB one, which the simulator gives
  // id 2.
  const auto found = device::lookup(daemon, "BOTH");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ConnectionType, "USB");
  EXPECT_EQ(found->DeviceID, 2u);
  // The serial must match exactly: a lower-case spelling, a wireless-only phone and an empty
  // serial all give the disconnected message.
  for (const char* absent : {"both", "WIRELESS", ""}) {
    const auto missing = device::lookup(daemon, absent);
    ASSERT_FALSE(missing) << absent;
    EXPECT_EQ(missing.error().message, "iPhone отключён. Подключите его кабелем и разблокируйте.");
  }
}

TEST(Scan, KeepsWhatAPhoneSaidBeforeItWentSilent) {
  json silent = phonesim::trustedPhone("SILENT");
  silent["faults"] = {{"silentAfterQueries", 1}};
  phonesim::Simulator sim(phonesim::configWith({silent, phonesim::trustedPhone("NEXT")}));
  const device::Daemon daemon{sim.address()};
  // SILENT answers one query and then nothing. With the two limits passed here, Scan keeps the
  // name it already has, leaves the iOS version empty and still reaches NEXT.
  const auto scan = device::Scan(daemon, 5s, 300ms);
  ASSERT_TRUE(scan) << scan.error().message;
  EXPECT_EQ(scan->Phones, (std::vector<core::Phone>{{"SILENT", "iPhone Анны", ""}, {"NEXT", "iPhone Анны", "17.5.1"}}));
}

// An empty simulator is not an error: Scan succeeds with no phones.
TEST(Scan, NoPhoneGivesAnEmptySuccess) {
  phonesim::Simulator sim(phonesim::configWith({}));
  const device::Daemon daemon{sim.address()};
  const auto scan = device::Scan(daemon);
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->Phones.empty());
}

// Raw installation proxy entries for the cases Apps must handle. iTunesMetadata comes under
// $plist, directly, or as $text, and numbers appear where strings are usual. One short version is
// empty, and some identifiers are invalid or missing.
json rawApps() {
  return json::array({
      {{"CFBundleIdentifier", "com.example.full"},
       {"CFBundleDisplayName", "Погода"},
       {"CFBundleName", "Weather"},
       {"CFBundleShortVersionString", "3.2"},
       {"CFBundleVersion", "320"},
       {"iTunesMetadata", {{"$plist", {{"itemId", 1069512134}, {"softwareVersionExternalIdentifier", 865000001}}}}}},
      {{"CFBundleIdentifier", "com.example.dict"},
       {"CFBundleName", "beta"},
       {"CFBundleVersion", 77},
       {"iTunesMetadata", {{"itemId", "42"}, {"softwareVersionExternalIdentifier", 43}}}},
      {{"CFBundleIdentifier", "com.example.bare"}, {"CFBundleShortVersionString", ""}, {"CFBundleVersion", "1"}},
      {{"CFBundleIdentifier", "com.example.garbled"}, {"CFBundleDisplayName", "Alpha"}, {"iTunesMetadata", {{"$text", "not a plist"}}}},
      {{"CFBundleIdentifier", "has space"}, {"CFBundleName", "dropped"}},
      {{"CFBundleIdentifier", "a/b"}, {"CFBundleName", "dropped"}},
      {{"CFBundleIdentifier", std::string(256, 'x')}, {"CFBundleName", "dropped"}},
      {{"CFBundleDisplayName", "no id"}},
      {{"CFBundleIdentifier", "com.example.yo"}, {"CFBundleDisplayName", "ёлка"}},
      {{"CFBundleIdentifier", "com.example.ya"}, {"CFBundleDisplayName", "Яндекс"}},
  });
}

// Entries with an invalid or missing identifier are dropped. The name falls back from display name
// to bundle name to the identifier, and the version from a nonempty short version to the bundle
// version. The list is sorted by lower-cased name in byte order, which puts ёлка after Яндекс.
TEST(Apps, ReadsRawEntriesAcrossAnswersAndSortsThem) {
  const std::vector<core::App> expected{
      {"com.example.garbled", "Alpha", "", "", ""},
      {"com.example.dict", "beta", "77", "42", "43"},
      {"com.example.bare", "com.example.bare", "1", "", ""},
      {"com.example.full", "Погода", "3.2", "1069512134", "865000001"},
      {"com.example.ya", "Яндекс", "", "", ""},
      {"com.example.yo", "ёлка", "", "", ""},
  };
  // Each listing runs twice: once with Complete in its own final answer and once carried by the
  // answer with the last applications. With three per answer, the ten entries take four answers.
  for (const bool completeInLast : {false, true}) {
    SCOPED_TRACE(completeInLast ? "Complete with the last part" : "Complete on its own");
    json phone = phonesim::trustedPhone("APPS");
    phone["apps"] = rawApps();
    phone["appsPerAnswer"] = 3;
    phone["completeInLastAnswer"] = completeInLast;
    phonesim::Simulator sim(phonesim::configWith({phone}));
    const device::Daemon daemon{sim.address()};
    const auto apps = device::Apps(daemon, "APPS");
    ASSERT_TRUE(apps) << apps.error().message;
    EXPECT_EQ(apps->Apps, expected);

    // Only one Browse request goes to the installation proxy, asking for user applications and
    // exactly these six attributes.
    const auto requests = devicetest::frames(sim.log(), "com.apple.mobile.installation_proxy");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["plist"],
              json::parse(R"({"ClientOptions":{"ApplicationType":"User","ReturnAttributes":["CFBundleIdentifier",
                "CFBundleDisplayName","CFBundleName","CFBundleShortVersionString","CFBundleVersion","iTunesMetadata"]},
                "Command":"Browse"})"));
  }
}

// One failing setup: a trace name, the keys merged into the simulated phone, and the message Apps
// must return.
struct Failure {
  const char* what;
  json change;
  std::string message;
};

// A phone-side error is reported with its name, and a dropped connection has its own message. A
// refused service and an untrusted phone share one message, and a phone under another serial
// counts as disconnected.
TEST(Apps, EachFailureHasItsMessage) {
  const Failure cases[] = {
      {"phone error", {{"faults", {{"errors", {{"Browse", "DeviceLocked"}}}}}}, "iOS не предоставила приложения: DeviceLocked"},
      {"dropped mid-way", {{"faults", {{"dropAfterFrames", {{"com.apple.mobile.installation_proxy", 1}}}}}},
       "iPhone не передал список приложений. Проверьте разблокировку и доверие."},
      {"service refused", {{"refuseServices", {"com.apple.mobile.installation_proxy"}}},
       "Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите."},
      {"untrusted", {{"paired", false}},
       "Не удалось открыть сеанс iPhone. Разблокируйте телефон, подтвердите доверие в iTunes и повторите."},
      {"no such phone", {{"serial", "OTHER"}}, "iPhone отключён. Подключите его кабелем и разблокируйте."},
  };
  for (const auto& [what, change, message] : cases) {
    SCOPED_TRACE(what);
    json phone = phonesim::trustedPhone("FAILS");
    phone["apps"] = rawApps();
    phone["appsPerAnswer"] = 2;
    // update merges at the top level, so a named key such as faults or paired replaces the default
    // from trustedPhone.
    phone.update(change);
    phonesim::Simulator sim(phonesim::configWith({phone}));
    const device::Daemon daemon{sim.address()};
    const auto apps = device::Apps(daemon, "FAILS");
    ASSERT_FALSE(apps);
    EXPECT_EQ(apps.error().message, message);
  }
}

TEST(Apps, LimitsOnApplicationsAndAnswers) {
  // With one application per answer and "Complete" on its own, 999 applications make the
  // 1000th answer the last; 1000 of them push "Complete" to a 1001st that is never read.
  const struct {
    int count;
    int perAnswer;
    std::string message;  // empty: the listing succeeds with every application
  } cases[] = {
      {20000, 2500, ""},
      {20001, 2500, "iPhone передал слишком большой список."},
      {999, 1, ""},
      {1000, 1, "Список приложений не завершён."},
  };
  // Each case gets its own simulator. In answers of 2500, 20000 applications list fully and 20001
  // fail as too large, so no partial list is returned past that count.
  for (const auto& [count, perAnswer, message] : cases) {
    SCOPED_TRACE(count);
    json phone = phonesim::trustedPhone("MANY");
    phone["generatedApps"] = count;
    phone["appsPerAnswer"] = perAnswer;
    phonesim::Simulator sim(phonesim::configWith({phone}));
    const device::Daemon daemon{sim.address()};
    const auto apps = device::Apps(daemon, "MANY");
    if (message.empty()) {
      ASSERT_TRUE(apps) << apps.error().message;
      EXPECT_EQ(apps->Apps.size(), static_cast<std::size_t>(count));
    } else {
      ASSERT_FALSE(apps);
      EXPECT_EQ(apps.error().message, message);
    }
  }
}

// The twelve values Info gives for a default trusted phone, in label order, and only the charging
// line varies. The last row stays filled even when the phone goes silent, as the late case below
// shows.
std::vector<std::string> fullValues(const std::string& charging) {
  return {"iPhone Анны", "iPhone15,2", "17.5.1", "21F90", "F2LXK0ABCDEF", "MQ0T3", "RU/A", "87", charging,
          "127989493760", "51234567890",
          "Посмотрите на iPhone: Настройки → Основные → Об этом устройстве → История деталей и обслуживания. "
          "Отсутствие сведений через USB не означает отсутствие ремонта."};
}

// The charging line follows BatteryIsCharging, Да for CHARGING and Нет for IDLE; every other value
// matches for both phones.
TEST(Info, GivesTwelveLabelledLines) {
  json charging = phonesim::trustedPhone("CHARGING");
  json idle = phonesim::trustedPhone("IDLE");
  idle["domains"]["com.apple.mobile.battery"]["BatteryIsCharging"] = false;
  phonesim::Simulator sim(phonesim::configWith({charging, idle}));
  const device::Daemon daemon{sim.address()};
  const auto info = device::Info(daemon, "CHARGING");
  ASSERT_TRUE(info) << info.error().message;
  std::vector<std::string> labels;
  for (const auto& detail : info->Details) labels.push_back(detail.Label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Имя устройства", "Модель", "Версия iOS", "Сборка iOS", "Серийный номер",
                                              "Номер модели", "Регион модели", "Заряд аккумулятора, %",
                                              "Аккумулятор заряжается", "Объём накопителя, байт", "Свободно, байт",
                                              "История заменённых деталей"}));
  EXPECT_EQ(values(info->Details), fullValues("Да"));
  const auto other = device::Info(daemon, "IDLE");
  ASSERT_TRUE(other);
  EXPECT_EQ(values(other->Details), fullValues("Нет"));
}

TEST(Info, MissingRefusedAndLateValuesShowNotGiven) {
  json refused = phonesim::trustedPhone("REFUSED");
  refused["faults"] = {{"refuseDomains", {"com.apple.mobile.battery"}}};
  refused["values"]["DeviceName"] = "";
  refused["values"].erase("RegionInfo");
  json silent = phonesim::trustedPhone("SILENT");
  silent["faults"] = {{"silentAfterQueries", 3}};
  phonesim::Simulator sim(phonesim::configWith({refused, silent}));
  const device::Daemon daemon{sim.address()};

  auto expected = fullValues("");
  // Rows 0, 6, 7 and 8 show kNotGiven: the empty device name, the removed RegionInfo, and the
  // refused battery domain, which supplies both the charge level and the charging state.
  expected[0] = expected[6] = expected[7] = expected[8] = kNotGiven;
  const auto info = device::Info(daemon, "REFUSED");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(values(info->Details), expected);

  // SILENT answers three queries and then nothing. With a 500 ms limit, rows 3 to 10 show
  // kNotGiven while the first three rows and the last stay filled, and Info still succeeds.
  const auto late = device::Info(daemon, "SILENT", 500ms);
  ASSERT_TRUE(late) << late.error().message;
  expected = fullValues("");
  for (std::size_t row = 3; row < 11; ++row) expected[row] = kNotGiven;
  EXPECT_EQ(values(late->Details), expected);
}

// An untrusted phone fails with a request to unlock and trust, which differs from the session
// message Apps gives for the same phone. A serial that matches no phone gives the disconnected
// message.
TEST(Info, NeedsATrustedSession) {
  json untrusted = phonesim::trustedPhone("UNTRUSTED");
  untrusted["paired"] = false;
  phonesim::Simulator sim(phonesim::configWith({untrusted}));
  const device::Daemon daemon{sim.address()};
  const auto info = device::Info(daemon, "UNTRUSTED");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().message, "Разблокируйте iPhone и подтвердите доверие в iTunes.");
  const auto absent = device::Info(daemon, "untrusted");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message, "iPhone отключён. Подключите его кабелем и разблокируйте.");
}

}  // namespace
