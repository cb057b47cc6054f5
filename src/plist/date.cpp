/*
 * Converts between the dates of the XML form and seconds counted from 2001-01-01 UTC. Parsing
 * reads fixed-width digit fields with two small cursor helpers, checks each field against its
 * range and the real month length, then turns the calendar date into a day count. Writing clamps
 * the seconds to four-digit years, splits them into days and time of day, and turns the days back
 * into year, month and day. The two day-count functions mirror each other over 400-year eras of
 * 146097 days.
 */
#include "plist/date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "plist/number.h"

namespace plist::detail {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 to 2001-01-01, the origin the formats count from.
constexpr std::int64_t kOriginDays = 11323;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year: 2024-02-29 becomes day 365
  // of March-based year 2023.
  y -= m <= 2;
  // Rounds the era down for negative years: y = -1 gives -400 / 400 = -1 rather than 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01; for 1970-01-01 the sum before it is
  // exactly 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted in the March-based year before, so they move forward one
  // year.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool leapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, unsigned& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  pos += count;
  return true;
}

bool take(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::optional<Date> dateFromText(std::string_view text) {
  text = trimSpace(text);
  std::size_t pos = 0;
  unsigned year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  // Parts that are left out keep these defaults, so "2024Z" reads as 2024-01-01T00:00:00Z.
  if (!digits(text, pos, 4, year)) return std::nullopt;
  // Each further part is optional, but only in order: month, day, hour, minute, second.
  if (take(text, pos, '-')) {
    if (!digits(text, pos, 2, month)) return std::nullopt;
    if (take(text, pos, '-')) {
      if (!digits(text, pos, 2, day)) return std::nullopt;
      if (take(text, pos, 'T')) {
        if (!digits(text, pos, 2, hour)) return std::nullopt;
        if (take(text, pos, ':')) {
          if (!digits(text, pos, 2, minute)) return std::nullopt;
          if (take(text, pos, ':') && !digits(text, pos, 2, second)) return std::nullopt;
        }
      }
    }
  }
  // Every form must end in 'Z' with nothing after it; surrounding white space was already trimmed.
  if (!take(text, pos, 'Z') || pos != text.size()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  // For 2001-01-02T00:00:01Z, days is 11324 - 11323 = 1, giving 86401 seconds.
  const std::int64_t days = daysFromCivil(year, month, day) - kOriginDays;
  return Date{static_cast<double>(days * kSecondsPerDay + hour * 3600 + minute * 60 + second)};
}

void appendDate(std::string& out, Date date) {
  // Limits of four-digit years: 0001-01-01 and 9999-12-31 23:59:59.
  const double lowest = static_cast<double>((daysFromCivil(1, 1, 1) - kOriginDays) * kSecondsPerDay);
  const double highest = static_cast<double>((daysFromCivil(10000, 1, 1) - kOriginDays) * kSecondsPerDay - 1);
  // A NaN is written as the origin itself, 2001-01-01T00:00:00Z.
  double seconds = std::floor(date.seconds);
  if (std::isnan(seconds)) seconds = 0;
  if (seconds < lowest) seconds = lowest;
  if (seconds > highest) seconds = highest;
  const auto total = static_cast<std::int64_t>(seconds);
  std::int64_t days = total / kSecondsPerDay;
  std::int64_t rest = total % kSecondsPerDay;
  // Division truncates toward zero, so a negative total borrows a day: -1 second gives days 0 and
  // rest -1, corrected to day -1 and rest 86399, which is 2000-12-31T23:59:59Z.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const Civil civil = civilFromDays(days + kOriginDays);
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                                   static_cast<int>(civil.year), civil.month, civil.day, static_cast<int>(rest / 3600),
                                   static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace plist::detail
