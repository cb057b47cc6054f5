// The store's version history of a demo application: made-up earlier versions with plausible
// numbers and dates, the version the phone has, and the latest one.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "fake_ipatool.h"

namespace fake {
namespace {

// Splits a dotted version into numbers; from_chars takes only leading digits, so "2rc.1" gives 2
// and 1, a part with no leading digit ("3.b" gives 3 and 0) counts as 0, and an empty text gives
// no parts.
std::vector<long> numbers(std::string_view version) {
  std::vector<long> parts;
  while (!version.empty()) {
    long part = 0;
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), part);
    parts.push_back(error == std::errc() ? part : 0);
    const auto dot = version.find('.');
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

std::string joined(const std::vector<long>& parts) {
  std::string text;
  for (const long part : parts) text += (text.empty() ? "" : ".") + std::to_string(part);
  return text;
}

// The version `steps` releases before `version`: large first numbers (browsers, messengers)
// count down themselves, small ones count down their second number.
std::optional<std::string> earlier(std::string_view version, long steps) {
  std::vector<long> parts = numbers(version);
  if (parts.empty()) return std::nullopt;
  // Worked cases: "120.0.1" three steps back becomes "117.0.1"; "4.2" five steps back sets the
  // second number to -3, which borrows once to give "3.7"; a single number "5" two steps back
  // gives "4" minus one more, "3".
  if (parts.size() == 1 || parts[0] >= 20) {
    parts[0] -= steps;
  } else {
    parts[1] -= steps;
    while (parts[1] < 0) {
      parts[1] += 10;
      --parts[0];
    }
  }
  // A first number below 1 means no such earlier release; the nullopt ends the history loop in
  // demoVersions.
  if (parts[0] < 1) return std::nullopt;
  return joined(parts);
}

std::string rfc3339(std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT07:00:00Z", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace

std::vector<DemoVersion> demoVersions(std::uint64_t appID, std::string_view installed, std::uint64_t installedVersionID,
                                      std::string_view latest, bool oneFails) {
  using std::chrono::days;
  // The latest release falls on one of twenty days from 2024-07-10, chosen by appID % 20, so each
  // app gets a stable but different date.
  const std::chrono::sys_days latestDay =
      std::chrono::sys_days(std::chrono::year(2024) / 7 / 10) + days(static_cast<long>(appID % 20));
  // The latest release is listed first; its ID sits just above the installed one, or, when nothing
  // is installed, comes from appID alone.
  std::vector<DemoVersion> newestFirst{
      {std::to_string(installedVersionID ? installedVersionID + 1000 + appID % 997 : 860000000 + appID % 99991),
       std::string(latest), rfc3339(latestDay), false}};
  if (installedVersionID != 0) {
    const std::chrono::sys_days installedDay = latestDay - days(35);
    newestFirst.push_back({std::to_string(installedVersionID), std::string(installed), rfc3339(installedDay), false});
    // Total entries wanted, latest included: appID 45 gives 1 + 5 = 6; never fewer than the latest
    // and the installed one.
    const std::size_t wanted = std::max<std::size_t>(2, 1 + appID % 40);
    const long gap = 21 + static_cast<long>(appID % 14);
    for (long step = 1; newestFirst.size() < wanted; ++step) {
      const auto version = earlier(installed, step);
      if (!version) break;
      // Each step back lowers the ID by 3000 + appID % 500 and moves the date back by gap days
      // from the installed release.
      newestFirst.push_back({std::to_string(installedVersionID - static_cast<std::uint64_t>(step) * (3000 + appID % 500)),
                             *version, rfc3339(installedDay - days(step * gap)), false});
    }
  }
  // The third newest entry is the one whose metadata is made to fail.
  if (oneFails && newestFirst.size() >= 3) newestFirst[2].metadataFails = true;
  // Reversed so the caller gets the oldest release first.
  return {newestFirst.rbegin(), newestFirst.rend()};
}

}  // namespace fake
