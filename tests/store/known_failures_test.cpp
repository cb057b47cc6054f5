// Known failures of the download tool: which case a whole error chain shows, and the shown line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string_view>

#include "store/known_failures.h"
#include "store/output.h"

namespace {

// The sentence of the case that lists `fragment`.
std::string sentenceOf(std::string_view fragment) {
  // Walks every case's fragment list and compares each fragment exactly. A fragment that no case
  // lists fails the test and yields an empty sentence.
  for (const auto& known : store::knownFailures()) {
    for (const char* listed : known.fragments) {
      if (fragment == listed) return known.sentence;
    }
  }
  ADD_FAILURE() << "no case lists " << fragment;
  return {};
}

// The sentences are written out here, not taken from the table, so a changed or swapped
// sentence shows.
TEST(KnownFailureTest, TheMostSpecificCaseOfAChainDecides) {
  struct Case {
    const char* text;      // as the tool reports it
    const char* sentence;  // shown before "Подробности:"; empty: the text is shown unchanged
  };
  const char* const kSignInAgain = "Сеанс входа в Apple Account закончился: войдите заново кнопкой «Войти…».";
  const char* const kRefused =
      "Apple отклонила запрос на вход: возможно, нужна более новая версия Вантрикса с новым модулем загрузки.";
  const char* const kOffline = "Нет связи с серверами Apple: проверьте подключение к интернету и настройки прокси.";
  // Chains wrap a cause in outer context, and the expected sentence follows the most specific
  // cause, such as a missing keyring item inside a failed account lookup or an HTTP 403 inside a
  // failed sign-in. Fragments match whole words only, and an unknown text, including the fallback
  // message, is returned as it came.
  const Case cases[] = {
      {"failed to get account: failed to get item: The specified item could not be found in the keyring",
       "Вход в Apple Account не выполнен: сначала войдите кнопкой «Войти…»."},
      {"failed to get account: password token is expired", kSignInAgain},
      {"failed to download file: LICENSE IS REQUIRED",
       "Этот Apple Account никогда не получал это приложение, а загрузить его может только аккаунт, который его "
       "получил."},
      {"failed to purchase item with param 'STDQ': purchasing paid apps is not supported",
       "Это платное приложение: загрузить его может только аккаунт, который его купил."},
      {"failed to purchase item with param 'GAME': subscription required",
       "Для этого приложения нужна подписка Apple Arcade на этом Apple Account."},
      {"unexpected response from Apple (HTTP 429): rate limited by Apple",
       "Apple временно ограничила число запросов: подождите несколько минут и повторите."},
      {"sign-in request failed: unexpected response from Apple (HTTP 403): empty or non-plist body", kRefused},
      {"failed to make round trip: unexpected response from Apple (HTTP 502): Bad Gateway",
       "Серверы Apple сейчас не справляются с запросом: повторите позже."},
      {"failed to download file: item is temporarily unavailable", "Apple сейчас не выдаёт это приложение: попробуйте позже."},
      {"app not found", "Этого приложения нет в App Store страны, к которой относится аккаунт, или оно удалено из App Store."},
      {"account is disabled",
       "Apple отключила этот Apple Account: загрузка через него невозможна, обратитесь в поддержку Apple."},
      {"failed to get bag: failed to make round trip: Get \"[адрес скрыт]\": dial tcp: lookup init.itunes.apple.com: "
       "no such host",
       kOffline},
      {"read tcp 10.0.0.2:51324->17.253.1.1:443: wsarecv: An existing connection was forcibly closed by the remote host.",
       kOffline},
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
    // With a sentence, the expected line is the sentence, " Подробности: " and the whole tool
    // text; without one, it is the text alone.
    const std::string expected = *c.sentence ? std::string(c.sentence) + " Подробности: " + c.text : std::string(c.text);
    EXPECT_EQ(store::explain(c.text), expected);
  }
}

TEST(KnownFailureTest, TheLineKeepsTheDescriptionLimitWithoutSplittingACharacter) {
  // Two-byte letters are added until the text reaches kDescriptionLimit, so the explained line
  // must be cut somewhere inside the letters.
  std::string text = "app not found: ";
  while (text.size() < store::kDescriptionLimit) text += "я";
  const std::string shown = store::explain(text);
  const std::string lead = sentenceOf("app not found") + " Подробности: ";
  ASSERT_EQ(shown.substr(0, lead.size()), lead);
  EXPECT_LE(shown.size(), store::kDescriptionLimit);
  // Cutting only between two-byte letters leaves the line at the limit or one byte under it.
  EXPECT_GE(shown.size(), store::kDescriptionLimit - 1);
  // The cut keeps the start of the tool text right after the lead.
  EXPECT_EQ(shown.substr(lead.size()), text.substr(0, shown.size() - lead.size()));
  EXPECT_NO_THROW((void)nlohmann::json(shown).dump());  // still valid UTF-8
}

}  // namespace
