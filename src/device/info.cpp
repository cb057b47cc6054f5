/*
 * Builds the answer to "info". It finds the phone, opens one lockdown session and sets a single
 * deadline. Then it asks for each row of kRows in order, and each row becomes one Detail, with
 * kNotGiven when no text came. Failing to find the phone or to open the session fails the command,
 * but a failed query only leaves its row unanswered. A fixed line about the parts history always
 * comes last.
 */
#include "device/info.h"

#include <array>

#include "core/text.h"
#include "device/device.h"
#include "device/discovery.h"
#include "device/service.h"

namespace device {
namespace {

struct Row {
  std::string_view label;
  std::string_view key;
  std::string_view domain;
};

constexpr std::string_view kBattery = "com.apple.mobile.battery";
constexpr std::string_view kDisk = "com.apple.disk_usage";

// Rows are shown in this order; battery and disk rows are asked in their own domains, the others
// with an empty domain.
constexpr std::array<Row, 11> kRows{{
    {"Имя устройства", "DeviceName", ""},
    {"Модель", "ProductType", ""},
    {"Версия iOS", "ProductVersion", ""},
    {"Сборка iOS", "BuildVersion", ""},
    {"Серийный номер", "SerialNumber", ""},
    {"Номер модели", "ModelNumber", ""},
    {"Регион модели", "RegionInfo", ""},
    {"Заряд аккумулятора, %", "BatteryCurrentCapacity", kBattery},
    {"Аккумулятор заряжается", "BatteryIsCharging", kBattery},
    {"Объём накопителя, байт", "TotalDiskCapacity", kDisk},
    {"Свободно, байт", "TotalDataAvailable", kDisk},
}};

constexpr std::string_view kNotGiven = "Не предоставлено iOS";

}  // namespace

core::Expected<Payload> Info(const Daemon& daemon, std::string_view id, std::chrono::steady_clock::duration limit) {
  const auto device = lookup(daemon, id);
  if (!device) return core::fail(device.error());
  auto session = openSession(daemon, *device);
  if (!session) return core::fail(sessionFailure(session.error(), "Разблокируйте iPhone и подтвердите доверие в iTunes."));
  // Set once, so all eleven queries share this one limit instead of each getting it.
  session->Connection.setDeadline(Stream::Clock::now() + limit);

  Payload result;
  for (const Row& row : kRows) {
    // A failed or refused query is simply no value.
    const auto value = queryValue(*session, row.key, row.domain);
    // An error, a missing value and an empty text the phone gave all end as kNotGiven, unlike
    // Scan, which keeps an empty name.
    std::string text = value && *value ? phoneText(&**value) : std::string();
    if (text.empty()) text = kNotGiven;
    result.Details.push_back(core::Detail{std::string(row.label), std::move(text)});
  }
  closeSession(*session);
  // Fixed text, appended after the session closes; it is never asked of the phone.
  result.Details.push_back(core::Detail{
      "История заменённых деталей",
      "Посмотрите на iPhone: Настройки → Основные → Об этом устройстве → История деталей и обслуживания. "
      "Отсутствие сведений через USB не означает отсутствие ремонта."});
  return result;
}

// The default deadline is kInfoLimit, 30 seconds.
core::Expected<Payload> Info(const Daemon& daemon, std::string_view id) { return Info(daemon, id, kInfoLimit); }

}  // namespace device
