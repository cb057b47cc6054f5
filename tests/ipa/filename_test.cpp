#include <gtest/gtest.h>

#include "core/filename.h"

namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(Filename, WorkedExamples) {
  const struct {
    std::string name, version, expected;
  } cases[] = {
      {"Weather Pro", "10.14.1", "Weather Pro-10.14.1.ipa"},
      {"Мой Дневник: Заметки", "2.0", "Мой Дневник- Заметки-2.0.ipa"},
      {"Notes / Ideas", "1.0 (45)", "Notes - Ideas-1.0 (45).ipa"},
      {"  ...Hello\tWorld?  ", "1.0", "Hello-World-1.0.ipa"},
      {"", "", "Приложение-без версии.ipa"},
      {"-.-", " . ", "Приложение-без версии.ipa"},
      {"CON", "1", "_CON-1.ipa"},
      {"aux", "nul", "_aux-_nul.ipa"},
      {"lpt1.backup", "3.2", "_lpt1.backup-3.2.ipa"},
      {"Com0", "1", "Com0-1.ipa"},
      {repeat("Я", 70), "1", repeat("Я", 60) + "-1.ipa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::Filename({"id", c.name, c.version, "", ""}), c.expected) << c.name;
  }
  EXPECT_EQ(core::Filename({"", repeat("Я", 70), "1", "", ""}).size(), 126u);
}

TEST(Filename, CleansOnePiece) {
  const std::string latin120 = std::string(120, 'a');
  const struct {
    std::string text, expected;
  } cases[] = {
      // Length is counted in bytes and cut on character boundaries only.
      {latin120, latin120},
      {latin120 + "b", latin120},
      {repeat("Я", 60), repeat("Я", 60)},
      {repeat("Я", 61), repeat("Я", 60)},
      {std::string(119, 'a') + "Я", std::string(119, 'a')},
      {std::string(119, 'a') + "€", std::string(119, 'a')},
      // A cut that lays bare blanks, full stops or hyphens loses them too.
      {std::string(117, 'a') + " .-tail", std::string(117, 'a')},
      {std::string(118, 'a') + "-\xC2\xA0" "b", std::string(118, 'a')},
      // Controls of the whole Latin-1 range and the nine forbidden characters become hyphens.
      {"a\x01" "b\x7F" "c\xC2\x85" "d\xC2\x9F" "e", "a-b-c-d-e"},
      {"x/\\:*?\"<>|y", "x---------y"},
      {"a\r\nb", "a--b"},
      // Every Unicode blank left after that shrinks with its neighbours to one space.
      {"a\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80z", "a z"},
      {"\xE3\x80\x80 a  b \xC2\xA0", "a b"},
      {"a\xE2\x80\x8B" "b", "a\xE2\x80\x8B" "b"},  // a zero-width space is no White_Space
      // Each byte that is not UTF-8 becomes U+FFFD on its own.
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("a\0b", 3), "a-b"},
      // Reserved device names are judged before the first full stop, in any case.
      {"Com1", "_Com1"}, {"com9.x", "_com9.x"}, {"LPT5", "_LPT5"}, {"prn", "_prn"}, {"con.app", "_con.app"},
      {"COM0", "COM0"}, {"COM10", "COM10"}, {"CONSOLE", "CONSOLE"}, {"NUL2", "NUL2"}, {"my.con", "my.con"},
      {"  con  ", "_con"}, {"con.", "_con"}, {"nul-", "_nul"}, {"CON .txt", "CON .txt"}, {"COM\xC2\xB9", "COM\xC2\xB9"},
      {"1.0/beta", "1.0-beta"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::component(c.text, "fallback", 120), c.expected) << c.text;
  }
}

TEST(Filename, TakesFallbacksAsTheyAre) {
  EXPECT_EQ(core::component(" -. ", " .CON. ", 3), " .CON. ");
  EXPECT_EQ(core::component("...", "CON", 1), "_CON") << "the device-name rule still applies";
  EXPECT_EQ(core::component("\t", "", 10), "");
  EXPECT_EQ(core::component("abc", "x", 0), "x");
}

}  // namespace
