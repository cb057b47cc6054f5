/*
 * Runs the download tool's list-versions and get-version-metadata commands for an application and
 * turns their JSON output into identifiers and facts. Identifiers come from the first object whose
 * list is an array, and facts from the first object naming a version or a date. Times are read by
 * a strict RFC 3339 parser built on small cursor helpers that move one shared position forward,
 * and version text is filtered code point by code point. A failed run or an output without the
 * expected data becomes an error led by a fixed Russian sentence.
 */
#include "store/versions.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "core/utf8.h"
#include "store/identifier.h"
#include "store/output.h"

namespace store {
namespace {

// A whole number written in decimal, or a text of digits; what `usable` then decides on.
std::optional<std::string> versionIdentifier(const nlohmann::json& element) {
  // A float such as 12345.0 counts as a whole number, while 12345.5, infinity and NaN are refused
  // before any text is made.
  if (element.is_number_float()) {
    const double value = element.get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  } else if (!element.is_string() && !element.is_number_integer()) {
    return std::nullopt;
  }
  auto text = identifierText(element);
  // Even a whole number can still be refused here by usable.
  if (!text || !usable(*text)) return std::nullopt;
  return text;
}

// Reads exactly `count` digits at `at` and moves past them.
bool digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  // The length check comes first, so from_chars never reads past the end of the text.
  if (at + count > text.size()) return false;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + count, value);
  // The whole span must be consumed: for "20a4" with count 4, parsing stops at 'a' and the year
  // fails.
  if (error != std::errc() || end != text.data() + at + count) return false;
  at += count;
  return true;
}

// On a wrong character or at the end of the text, `at` stays where it was and the call fails.
bool literal(std::string_view text, std::size_t& at, char expected) {
  if (at >= text.size() || text[at] != expected) return false;
  ++at;
  return true;
}

// C0 controls below space, DEL, and the C1 range 0x80 to 0x9F count as control characters.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::vector<std::string> versionIdentifiers(std::string_view output) {
  std::vector<std::string> identifiers;
  for (const auto& object : Objects(output)) {
    const auto list = object.find("externalVersionIdentifiers");
    if (list == object.end() || !list->is_array()) continue;
    // `seen` covers every identifier returned, because only one list is ever read.
    std::unordered_set<std::string> seen;
    // From the end: the store lists the oldest first, and the newest are the ones kept.
    for (auto element = list->rbegin(); element != list->rend() && identifiers.size() < kMostVersions; ++element) {
      auto identifier = versionIdentifier(*element);
      // A repeated identifier keeps its newest place, which is the first one met. The limit counts
      // identifiers kept, not elements read.
      if (identifier && seen.insert(*identifier).second) identifiers.push_back(std::move(*identifier));
    }
    // Only the first array is read, even when it yields no identifier; ListVersions then fails.
    break;
  }
  return identifiers;
}

std::optional<std::chrono::sys_seconds> rfc3339(std::string_view text) {
  using namespace std::chrono;
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(text, at, 4, year) || !literal(text, at, '-') || !digits(text, at, 2, month) ||
      !literal(text, at, '-') || !digits(text, at, 2, day))
    return std::nullopt;
  // The date and time separator must be T in either letter case; a space is refused.
  if (at >= text.size() || (text[at] != 'T' && text[at] != 't')) return std::nullopt;
  ++at;
  if (!digits(text, at, 2, hour) || !literal(text, at, ':') || !digits(text, at, 2, minute) ||
      !literal(text, at, ':') || !digits(text, at, 2, second))
    return std::nullopt;
  // A fraction needs at least one digit and is then dropped, so 07:00:00.9Z gives 07:00:00.
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  int offset = 0;  // minutes east of UTC
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at++] == '-' ? -1 : 1;
    int offsetHours = 0, offsetMinutes = 0;
    // The colon is required, so "+0300" fails, and offsets up to 23:59 either way are taken.
    if (!digits(text, at, 2, offsetHours) || !literal(text, at, ':') || !digits(text, at, 2, offsetMinutes) ||
        offsetHours > 23 || offsetMinutes > 59)
      return std::nullopt;
    // For example, "+03:00" gives 180 minutes, which the final sum subtracts to reach UTC.
    offset = sign * (offsetHours * 60 + offsetMinutes);
  } else {
    return std::nullopt;
  }
  // Anything after the zone, even a trailing space, rejects the whole text.
  if (at != text.size()) return std::nullopt;

  // date.ok() then refuses days such as 2023-02-29 and months such as 00 or 13.
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // A leap second (60) is allowed and lands on the next second.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // For example, 2024-05-14T10:00:00.5+03:00 becomes 2024-05-14 07:00:00 UTC.
  return sys_seconds(sys_days(date)) + hours(hour) + minutes(minute) + seconds(second) - minutes(offset);
}

std::string versionText(std::string_view text) {
  std::string kept;
  std::size_t characters = 0;
  // `characters` counts kept code points, so the cap limits shown characters, not bytes; dropped
  // bytes and controls are not counted.
  for (std::size_t at = 0; at < text.size() && characters < kLongestVersionText;) {
    const auto point = core::decodeUtf8(text, at);
    if (!point) {  // not UTF-8: the byte is dropped like a control character
      ++at;
      continue;
    }
    if (!isControl(point->value)) {
      // The original bytes of the code point are copied, so a kept character is never re-encoded.
      kept.append(text.substr(at, point->length));
      ++characters;
    }
    at += point->length;
  }
  return kept;
}

std::optional<VersionFacts> versionFacts(std::string_view output) {
  for (const auto& object : Objects(output)) {
    const auto version = object.find("displayVersion");
    const auto released = object.find("releaseDate");
    const bool hasVersion = version != object.end() && version->is_string();
    const bool hasDate = released != object.end() && released->is_string();
    // With only one of the two fields the other stays empty, and an unreadable date leaves
    // Released empty without refusing the facts.
    if (!hasVersion && !hasDate) continue;
    VersionFacts facts;
    if (hasVersion) facts.Version = versionText(version->get_ref<const std::string&>());
    if (hasDate) facts.Released = rfc3339(released->get_ref<const std::string&>());
    return facts;
  }
  return std::nullopt;
}

core::Expected<std::vector<std::string>> ListVersions(const Client& store, const core::Token& token,
                                                      const core::App& app) {
  std::vector<std::string> words{"list-versions"};
  const auto named = appWords(app);
  words.insert(words.end(), named.begin(), named.end());
  const Outcome outcome = store.Run(token, words);
  // describe passes on a stop or refusal sentence as it is, or otherwise explains the tool's own
  // error text.
  if (!outcome.status) return core::fail("Список версий не получен. " + describe(outcome).message);
  auto identifiers = versionIdentifiers(outcome.output);
  // A successful run without a usable identifier is still a failure, so callers never receive an
  // empty list.
  if (identifiers.empty()) return core::fail("App Store не сообщил версий «" + app.Name + "».");
  return identifiers;
}

core::Expected<VersionFacts> GetVersionMetadata(const Client& store, const core::Token& token, const core::App& app,
                                                std::string_view versionID) {
  std::vector<std::string> words{"get-version-metadata"};
  const auto named = appWords(app);
  words.insert(words.end(), named.begin(), named.end());
  words.insert(words.end(), {"--external-version-id", std::string(versionID)});
  const Outcome outcome = store.Run(token, words);
  if (!outcome.status) return core::fail(describe(outcome));
  auto facts = versionFacts(outcome.output);
  // A successful run must still name a version or a release date.
  if (!facts) return core::fail("App Store не сообщил сведений о версии.");
  return *facts;
}

}  // namespace store
