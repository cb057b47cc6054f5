// Known failures of the download tool: which case a whole error chain shows, and the shown line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string_view>

#include "store/known_failures.h"
#include "store/output.h"

namespace {

// The sentence of the case that lists `fragment`.
std::string sentenceOf(std::string_view fragment) {
  for (const auto& known : store::knownFailures()) {
    for (const char* listed : known.fragments) {
      if (fragment == listed) return known.sentence;
    }
  }
  ADD_FAILURE() << "no case lists " << fragment;
  return {};
}

TEST(KnownFailureTest, TheInnerCauseOfAChainDecides) {
  struct Case {
    const char* text;       // as the tool reports it
    const char* shownCase;  // a fragment of the case it shows; empty: no case
  };
  const Case cases[] = {
      {"failed to get account: failed to get item: The specified item could not be found in the keyring",
       "not logged in"},
      {"failed to get account: password token is expired", "password token is expired"},
      {"failed to download file: LICENSE IS REQUIRED", "license is required"},
      {"failed to purchase item with param 'STDQ': purchasing paid apps is not supported", "paid"},
      {"failed to purchase item with param 'GAME': subscription required", "subscription required"},
      {"unexpected response from Apple (HTTP 429): rate limited by Apple", "rate limited"},
      {"sign-in request failed: unexpected response from Apple (HTTP 403): empty or non-plist body",
       "unexpected response from apple"},
      {"failed to make round trip: unexpected response from Apple (HTTP 502): Bad Gateway",
       "unexpected response from apple"},
      {"failed to get bag: failed to make round trip: Get \"[адрес скрыт]\": dial tcp: lookup init.itunes.apple.com: "
       "no such host",
       "no such host"},
      {"read tcp 10.0.0.2:51324->17.253.1.1:443: wsarecv: An existing connection was forcibly closed by the remote host.",
       "wsarecv"},
      // Whole words only, and nothing of an unknown text.
      {"unpaid invoice for prepaid card", ""},
      {"app not foundation", ""},
      {"something went wrong", ""},
      {"Модуль Apple не передал безопасного описания ошибки. Проверьте вход в исходный аккаунт, интернет и "
       "доступность приложения.",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string expected =
        *c.shownCase ? sentenceOf(c.shownCase) + " Подробности: " + c.text : std::string(c.text);
    EXPECT_EQ(store::explain(c.text), expected);
  }
}

TEST(KnownFailureTest, TheLineKeepsTheDescriptionLimitWithoutSplittingACharacter) {
  std::string text = "app not found: ";
  while (text.size() < store::kDescriptionLimit) text += "я";
  const std::string shown = store::explain(text);
  const std::string lead = sentenceOf("app not found") + " Подробности: ";
  ASSERT_EQ(shown.substr(0, lead.size()), lead);
  EXPECT_LE(shown.size(), store::kDescriptionLimit);
  EXPECT_GE(shown.size(), store::kDescriptionLimit - 1);
  EXPECT_EQ(shown.substr(lead.size()), text.substr(0, shown.size() - lead.size()));
  EXPECT_NO_THROW((void)nlohmann::json(shown).dump());  // still valid UTF-8
}

}  // namespace
