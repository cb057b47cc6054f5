// Reading the tool's output: which pieces are objects, and the safe one-line description.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/output.h"
#include "core/utf8.h"

namespace {

using json = nlohmann::json;

const std::string kNoDescription =
    "Модуль Apple не передал безопасного описания ошибки. Проверьте вход в исходный аккаунт, интернет и доступность "
    "приложения.";

// Builds an object whose a member holds depth-1 nested empty arrays, so the whole text nests depth
// levels: nested(3) is {"a":[[]]}.
std::string nested(std::size_t depth) { return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; }

TEST(ObjectsTest, FindsTheObjectsOfTheOutput) {
  struct Case {
    const char* what;
    std::string output;
    std::vector<json> objects;
  };
  // A whole output that is one object counts even across lines; otherwise each line is read alone,
  // and only a line that is exactly one JSON object counts. Broken lines, arrays, scalars, two
  // objects on one line and nesting past kMaxNesting are skipped without hiding the objects after
  // them.
  const std::vector<Case> cases = {
      {"one object over several lines", "\n {\n  \"success\": true,\n  \"n\": 2\n}\n ", {{{"success", true}, {"n", 2}}}},
      {"one per line with log lines between",
       "{\"a\":1}\nDownloading 40%\n{\"b\":2}\r\n\nplain text\n",
       {{{"a", 1}}, {{"b", 2}}}},
      {"empty output", "", {}},
      {"arrays, scalars and two objects on a line are no objects", "[{\"a\":1}]\n\"text\"\n3\n{\"a\":1}{\"b\":2}\n{\"c\":3}",
       {{{"c", 3}}}},
      {"a broken line among good ones", "{\"a\":1}\n{\"b\":\n{\"c\":3}", {{{"a", 1}}, {{"c", 3}}}},
      {"numbers read as numbers", "{\"id\":1.5e3}", {{{"id", 1500.0}}}},
      {"nesting up to the bound", nested(store::kMaxNesting), {json::parse(nested(store::kMaxNesting))}},
      {"nesting past the bound", nested(store::kMaxNesting + 1) + "\n{\"ok\":1}", {{{"ok", 1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store::Objects(c.output), c.objects);
  }
}

TEST(DiagnosticTest, JoinsTheErrorTextsOrFallsBack) {
  struct Case {
    const char* what;
    std::string output;
    std::string description;
  };
  // Only string error members count, joined by "; " in output order with empty ones included; with
  // none, the fixed fallback text is returned. Runs of white space, including no-break and
  // ideographic spaces, become one space, and the ends are trimmed.
  const Case cases[] = {
      {"two texts", "{\"error\":\"first\"}\nlog\n{\"error\":\"second\"}", "first; second"},
      {"errors of other kinds pass", "{\"error\":5}\n{\"error\":[\"x\"]}\n{\"error\":\"only\"}", "only"},
      {"empty texts count", "{\"error\":\"\"}\n{\"error\":\"x\"}", "; x"},
      {"no string error", "{\"error\":null}\n{\"message\":\"m\"}", kNoDescription},
      {"no object", "error: something\n", kNoDescription},
      {"white space collapses", "{\"error\":\"  a \\n\\t b\\u00a0c\\u3000 \"}", "a b c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store::Diagnostic(c.output), c.description);
  }
}

TEST(DiagnosticTest, HidesAddressesAccountsAndSecrets) {
  const std::string run47(47, 'A');
  // run48 ends with '=' and is 48 bytes long, so it is hidden; run47 is one byte shorter and must
  // stay visible.
  const std::string run48 = std::string(47, 'A') + "=";
  struct Case {
    std::string error;
    std::string description;
  };
  // Addresses are hidden from a scheme that starts at a word boundary. Account e-mails are hidden
  // whatever their letter case, and a secret name is replaced together with its separator and
  // value.
  const Case cases[] = {
      {"see https://buy.itunes.apple.com/x?y=1 now", "see [адрес скрыт] now"},
      {"<HTTP://a.b/c>'", "<[адрес скрыт]>'"},
      {"itms-services://?action=download", "[адрес скрыт]"},
      {"xhttps://a.b", "xhttps://a.b"},  // no word boundary before the scheme
      {"user for Ivan.Petrov+1@Example.COM failed", "user for [аккаунт скрыт] failed"},
      {"token=abc123, next", "[секрет скрыт], next"},
      {"Password : hunter2;rest", "[секрет скрыт];rest"},
      {"X-Dsid:12345 cookie= a=b", "X-[секрет скрыт] [секрет скрыт]"},
      {"key " + run48 + " end", "key [данные скрыты] end"},
      {"key " + run47 + " end", "key " + run47 + " end"},
      // Each rule works on the result of the one before.
      {"https://me@example.com/path", "[адрес скрыт]"},
      {"mail me@example.com", "mail [аккаунт скрыт]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(store::Diagnostic(json{{"error", c.error}}.dump()), c.description);
  }
}

TEST(DiagnosticTest, CutsTheDescriptionWithoutSplittingACharacter) {
  std::string ascii;
  while (ascii.size() < 3000) ascii += "word ";
  // 1600 bytes is the cut point, so the ASCII text is simply cut there.
  EXPECT_EQ(store::Diagnostic(json{{"error", ascii}}.dump()), ascii.substr(0, 1600));

  std::string cyrillic = "ab";  // then two-byte letters: byte 1600 is the second byte of one
  while (cyrillic.size() < 3000) cyrillic += "яя ";
  const std::string cut = store::Diagnostic(json{{"error", cyrillic}}.dump());
  // The letter that would be split is dropped whole, leaving 1599 bytes.
  EXPECT_EQ(cut, cyrillic.substr(0, 1599));
  EXPECT_NO_THROW((void)json(cut).dump());  // still valid UTF-8
}

TEST(Utf8Test, CutsOnlyBetweenCharacters) {
  const std::string text = "ab\xF0\x9F\x98\x80" "cd";  // a four-byte character at 2..5
  EXPECT_EQ(core::cutUtf8(text, 8), text);
  // Limits 2 to 5 fall inside the four-byte character, so it is dropped and only ab remains; 6 is
  // the first limit that keeps it.
  for (std::size_t limit : {2u, 3u, 4u, 5u}) EXPECT_EQ(core::cutUtf8(text, limit), "ab") << limit;
  EXPECT_EQ(core::cutUtf8(text, 6), "ab\xF0\x9F\x98\x80");
}

}  // namespace
