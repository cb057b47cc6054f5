#include "store/known_failures.h"

#include <string_view>

#include "core/utf8.h"
#include "store/output.h"

namespace store {
namespace {

bool wordCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The fragments are ASCII; so is every letter that can match them.
std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool holds(std::string_view text, std::string_view fragment) {
  for (std::size_t at = text.find(fragment); at != std::string_view::npos; at = text.find(fragment, at + 1)) {
    const std::size_t end = at + fragment.size();
    const bool startsWord = !wordCharacter(fragment.front()) || at == 0 || !wordCharacter(text[at - 1]);
    const bool endsWord = !wordCharacter(fragment.back()) || end == text.size() || !wordCharacter(text[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

const std::vector<KnownFailure>& knownFailures() {
  static const std::vector<KnownFailure> cases{
      // Before the refused sign-in and the lost connection: a 429 answer comes wrapped in both.
      {"Apple временно ограничила число запросов: подождите несколько минут и повторите.",
       {"too many attempts", "rate limited", "(http 429)"}},
      {"Apple отключила этот Apple Account: загрузка через него невозможна, обратитесь в поддержку Apple.",
       {"account is disabled"}},
      // A download renews an expired sign-in by itself; when Apple then wants a code, only a
      // new sign-in helps.
      {"Сеанс входа в Apple Account закончился: войдите заново кнопкой «Войти…».",
       {"password token is expired", "token expired", "sign in required", "sign-in required", "auth code is required"}},
      {"Вход в Apple Account не выполнен: сначала войдите кнопкой «Войти…».",
       {"could not be found in the keyring", "keyring item not found", "failed to get account", "not logged in"}},
      {"Этот Apple Account никогда не получал это приложение, а загрузить его может только аккаунт, который его "
       "получил.",
       {"license is required", "not in the purchase history", "license not found"}},
      {"Для этого приложения нужна подписка Apple Arcade на этом Apple Account.", {"subscription required"}},
      {"Apple сейчас не выдаёт это приложение: попробуйте позже.", {"item is temporarily unavailable"}},
      // "paid" alone is the widest fragment of all: it comes after every case it might meet.
      {"Это платное приложение: загрузить его может только аккаунт, который его купил.",
       {"purchasing paid apps is not supported", "paid"}},
      {"Этого приложения нет в App Store страны, к которой относится аккаунт, или оно удалено из App Store.",
       {"app not found"}},
      // A failure of Apple's own servers comes in the unexpected-response text too; a newer
      // program would not help there.
      {"Серверы Apple сейчас не справляются с запросом: повторите позже.",
       {"(http 500)", "(http 502)", "(http 503)", "(http 504)"}},
      {"Apple отклонила запрос на вход: возможно, нужна более новая версия Вантрикса с новым модулем загрузки.",
       {"unexpected response from apple", "no usable authentication response"}},
      // Go's words for a failed connection, on Linux and on Windows (connectex, wsarecv).
      {"Нет связи с серверами Apple: проверьте подключение к интернету и настройки прокси.",
       {"no such host", "dial tcp", "i/o timeout", "connection refused", "connection reset", "network is unreachable",
        "tls handshake", "failed to make round trip", "connectex", "wsarecv"}},
  };
  return cases;
}

std::string explain(std::string description) {
  const std::string lower = asciiLower(description);
  for (const KnownFailure& known : knownFailures()) {
    for (const char* fragment : known.fragments) {
      if (!holds(lower, fragment)) continue;
      std::string line = std::string(known.sentence) + " Подробности: ";
      const std::size_t room = kDescriptionLimit > line.size() ? kDescriptionLimit - line.size() : 0;
      line += core::cutUtf8(description, room);
      return line;
    }
  }
  return description;
}

}  // namespace store
