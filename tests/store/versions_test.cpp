// The store's versions of an application: reading the tool's two answers, and the two runs
// through the stand-in.
#include <gtest/gtest.h>

#include "store/versions.h"
#include "tool_fixture.h"

namespace storetest {
namespace {

using namespace std::chrono;

// One line of the tool's list answer, newline included. Tests pass the identifiers in the tool's
// oldest-first order.
std::string listOutput(const json& identifiers) {
  return json{{"externalVersionIdentifiers", identifiers}, {"bundleID", "com.example.notes"}, {"success", true}}.dump() +
         "\n";
}

TEST(VersionsTest, IdentifiersAreUsableOnceEachNewestFirst) {
  // The tool's order is the oldest first.
  const json listed = json::array({"100", 200, 300.0, "100", 0, "0", -5, 4.5, "12a", " 7", true, nullptr, json::array({1}),
                                   "18446744073709551616", "00042", 500});
  // Only five entries survive: the string "100", 200, 300.0 as "300", "00042" with its zeros, and
  // 500. Zero, negatives, fractions, non-digits, a leading space, booleans, null, arrays and the
  // twenty-digit string are dropped. The list is reversed before duplicates go, so the later "100"
  // decides its place.
  EXPECT_EQ(store::versionIdentifiers(listOutput(listed)),
            (std::vector<std::string>{"500", "00042", "100", "300", "200"}));

  // The first object that has the list decides; a log line around it does no harm.
  const std::string mixed = "starting\n{\"externalVersionIdentifiers\":\"1\"}\n" + listOutput({"7", "8"}) +
                            listOutput({"9"});
  // The first object has the key but holds a string, not a list, so it is passed over. The object
  // with 7 and 8 decides, and the one with 9 is ignored.
  EXPECT_EQ(store::versionIdentifiers(mixed), (std::vector<std::string>{"8", "7"}));
  // No list at all gives an empty result, not an error.
  EXPECT_TRUE(store::versionIdentifiers("{\"success\":true}").empty());

  // At most 5000, the newest.
  json many = json::array();
  // "1" to "5003", oldest first. The newest 5000 are kept, so "1" to "3" are lost and the last
  // entry is "4".
  for (int i = 1; i <= 5003; ++i) many.push_back(std::to_string(i));
  const auto kept = store::versionIdentifiers(listOutput(many));
  ASSERT_EQ(kept.size(), store::kMostVersions);
  EXPECT_EQ(kept.front(), "5003");
  EXPECT_EQ(kept.back(), "4");
}

TEST(VersionsTest, ReleaseDatesAreRfc3339Times) {
  // Builds a UTC moment from a civil date and time.
  const auto at = [](int y, unsigned m, unsigned d, int h, int min, int s) {
    return sys_seconds(sys_days(year(y) / m / d)) + hours(h) + minutes(min) + seconds(s);
  };
  const struct {
    const char* text;
    std::optional<sys_seconds> moment;
  } cases[] = {
      {"2024-05-14T07:00:00Z", at(2024, 5, 14, 7, 0, 0)},
      {"2024-05-14t07:00:00z", at(2024, 5, 14, 7, 0, 0)},
      {"2024-05-14T10:30:15.123+03:00", at(2024, 5, 14, 7, 30, 15)},
      {"2024-05-13T23:00:00-08:00", at(2024, 5, 14, 7, 0, 0)},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-05-14T24:00:00Z", std::nullopt},
      {"2024-05-14T07:00:00", std::nullopt},
      {"2024-05-14 07:00:00Z", std::nullopt},
      {"2024-05-14T07:00:00+0300", std::nullopt},
      {"2024-05-14T07:00:00.Z", std::nullopt},
      {"2024-05-14T07:00:00Z ", std::nullopt},
      {"2024-5-14T07:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  // The T and Z may be lowercase. An offset is subtracted, so 10:30:15+03:00 is 07:30:15 UTC and
  // 23:00-08:00 falls on the next day. Fractions are accepted. Refused: February 29 in a non-leap
  // year, month 13, hour 24, no offset, a space separator, an offset without a colon, a dot with
  // no digits, a trailing space, a one-digit month and empty text.
  for (const auto& [text, moment] : cases) EXPECT_EQ(store::rfc3339(text), moment) << text;
}

TEST(VersionsTest, VersionTextsLoseControlCharactersAndStayShort) {
  // The tab, newline, DEL and trailing escaped bytes are all removed, leaving 15.4.0.
  EXPECT_EQ(store::versionText("15.4\n\t.0\x7f\xc2\x85"), "15.4.0");
  // A stray byte that starts no valid UTF-8 sequence is dropped.
  EXPECT_EQ(store::versionText("\xff" "1.0"), "1.0");
  std::string cyrillic;
  for (int i = 0; i < 70; ++i) cyrillic += "в";
  // Each "в" takes two bytes, so a limit counted in characters keeps twice as many bytes and never
  // splits a letter.
  EXPECT_EQ(store::versionText(cyrillic), cyrillic.substr(0, 2 * store::kLongestVersionText));

  // The answer object is found after a log line.
  const auto facts = store::versionFacts(
      "note\n{\"externalVersionID\":\"5\",\"displayVersion\":\"2.1\",\"releaseDate\":\"2021-03-04T05:06:07Z\","
      "\"success\":true}\n");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->Version, "2.1");
  EXPECT_EQ(facts->Released, sys_seconds(sys_days(year(2021) / 3 / 4)) + hours(5) + minutes(6) + seconds(7));
  // A date that cannot be read leaves Released empty but keeps the version.
  const auto noDate = store::versionFacts("{\"displayVersion\":\"2.1\",\"releaseDate\":\"yesterday\"}");
  ASSERT_TRUE(noDate);
  EXPECT_EQ(noDate->Version, "2.1");
  EXPECT_FALSE(noDate->Released);
  // A displayVersion that is a number, not a string, rejects the whole answer.
  EXPECT_FALSE(store::versionFacts("{\"displayVersion\":2.1,\"success\":true}"));
}

class VersionsRunTest : public ToolTest {};

core::App notes(std::string storeID) { return core::App{"com.example.notes", "Заметки", "9.9", std::move(storeID), "77"}; }

TEST_F(VersionsRunTest, ListsByStoreIdentifierOrElseByBundle) {
  // Both runs get the same answer from the list-versions step.
  scenario(json::array({{{"when", {"list-versions"}}, {"stdout", listOutput({"11", "12"})}}}));
  const auto byStore = store::ListVersions(client, core::Token(), notes("123"));
  ASSERT_TRUE(byStore) << byStore.error().message;
  EXPECT_EQ(*byStore, (std::vector<std::string>{"12", "11"}));
  // A store identifier of "0" is not used, and the bundle identifier is sent instead.
  ASSERT_TRUE(store::ListVersions(client, core::Token(), notes("0")));
  EXPECT_EQ(requests(), (std::vector<std::vector<std::string>>{
                            {"list-versions", "--app-id", "123"},
                            {"list-versions", "--bundle-identifier", "com.example.notes"}}));
}

TEST_F(VersionsRunTest, ListFailuresSayWhy) {
  scenario(json::array({{{"when", {"--app-id", "1"}}, {"stdout", listOutput({"0", "x"})}},
                        {{"when", {"--app-id", "2"}},
                         {"stderr", "{\"error\":\"odd answer for me@example.com\"}\n"},
                         {"exit", 1}}}));
  const auto none = store::ListVersions(client, core::Token(), notes("1"));
  ASSERT_FALSE(none);
  // App 1 lists only "0" and "x", neither usable, so the empty list becomes an error naming the
  // app.
  EXPECT_EQ(none.error().message, "App Store не сообщил версий «Заметки».");
  const auto failed = store::ListVersions(client, core::Token(), notes("2"));
  ASSERT_FALSE(failed);
  // The tool's error follows a fixed prefix, with its account address replaced by a placeholder.
  EXPECT_EQ(failed.error().message, "Список версий не получен. odd answer for [аккаунт скрыт]");
  const core::Token stopped;
  // cancel() is callable on a const token.
  stopped.cancel();
  const auto cancelled = store::ListVersions(client, stopped, notes("1"));
  ASSERT_FALSE(cancelled);
  // Cancellation reuses the same prefix with the stopped sentence.
  EXPECT_EQ(cancelled.error().message, "Список версий не получен. Операция остановлена или превысила время ожидания.");
}

TEST_F(VersionsRunTest, MetadataOfOneVersion) {
  scenario(json::array(
      {{{"when", {"--external-version-id", "5"}},
        {"stdout", "{\"displayVersion\":\"3.0\",\"releaseDate\":\"2022-01-02T03:04:05Z\",\"success\":true}\n"}},
       {{"when", {"--external-version-id", "6"}}, {"stderr", "{\"error\":\"failed to read version metadata\"}\n"}, {"exit", 1}},
       {{"when", {"--external-version-id", "7"}}, {"stdout", "{\"success\":true}\n"}}}));
  // Without a store identifier the request names the bundle, as the last check shows.
  const auto facts = store::GetVersionMetadata(client, core::Token(), notes(""), "5");
  ASSERT_TRUE(facts) << facts.error().message;
  EXPECT_EQ(facts->Version, "3.0");
  EXPECT_TRUE(facts->Released);
  EXPECT_FALSE(store::GetVersionMetadata(client, core::Token(), notes(""), "6"));
  // A successful reply with no displayVersion is still an error.
  EXPECT_FALSE(store::GetVersionMetadata(client, core::Token(), notes(""), "7"));
  EXPECT_EQ(requests().front(), (std::vector<std::string>{"get-version-metadata", "--bundle-identifier",
                                                          "com.example.notes", "--external-version-id", "5"}));
}

}  // namespace
}  // namespace storetest
