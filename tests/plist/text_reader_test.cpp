/*
 * Tests plist::parseText on the old text form: quoted and bare strings with their escapes, hex
 * data, arrays, dictionaries, comments and a top level of bare pairs as strings files have it;
 * that malformed text is refused; and that nesting is bounded. Every scalar in this form reads as
 * a string, so "1" stays "1" rather than becoming an integer.
 */
#include <gtest/gtest.h>

#include "describe.h"
#include "plist/plist.h"

namespace {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Value;

struct Good {
  std::string text;
  Value expected;
};

TEST(TextReader, ReadsTheOldForm) {
  // A repeated key keeps its last value, and a trailing comma or a missing final semicolon is
  // accepted.
  const Good cases[] = {
      {"{ a = b; \"quoted key\" = \"x y\"; }", Dict{{"a", "b"}, {"quoted key", "x y"}}},
      {"{a=b;a=c;}", Dict{{"a", "c"}}},
      {"{ a = b }", Dict{{"a", "b"}}},
      {"{}", Dict{}},
      {"()", Array{}},
      {"( a, b, )", Array{"a", "b"}},
      {"(1, (2, {x = <00ff>;}))", Array{"1", Array{"2", Dict{{"x", Data{0x00, 0xFF}}}}}},
      {"<0a ff\n 00>", Data{0x0A, 0xFF, 0x00}},
      {"<>", Data{}},
      {"com.example_App-1:$/+.", "com.example_App-1:$/+."},
      {"'single \"quoted\"'", "single \"quoted\""},
      {R"("\a\b\f\n\r\t\v\\\"\'\q")", "\a\b\f\n\r\t\v\\\"'q"},
      {R"("caf\U00e9 \u00E9")", "café é"},
      {R"("\UD83D\UDC4D")", "👍"},
      {R"("\UD83Dx\UDC4D")", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {R"("\U41G")", "AG"},
      {R"("\101\60\0609\351")", "A00" "9é"},
      {"\"Заметки\"", "Заметки"},
      {"\"line\nbreak\"", "line\nbreak"},
      {"// leading comment\n{ /* inside */ a /**/ = // to the end\n b; }\n/* trailing */", Dict{{"a", "b"}}},
      // A top level of bare pairs, as strings files have it.
      {"a = b;\n\"c\" = \"d\";", Dict{{"a", "b"}, {"c", "d"}}},
      {"/* c */ a = (x);", Dict{{"a", Array{"x"}}}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = plist::parseText(c.text);
    ASSERT_TRUE(value) << value.error().message;
    // Comparing descriptions checks kinds and bytes exactly, not just equality of values.
    EXPECT_EQ(describe(*value), describe(c.expected));
  }
}

TEST(TextReader, RefusesBadText) {
  const std::string cases[] = {
      "",
      "  // only a comment",
      "{ a = b;",
      "{ a = b",
      "( a, b",
      "( a,",
      "\"abc",
      "'abc\"",
      "\"abc\\",
      "\"\\U\"",
      "<0a",
      "<0ag>",
      "<abc>",
      "/* open",
      "{ a = b; /* open }",
      "{ a b; }",
      "{ a = ; }",
      "{ = b; }",
      "{ (a) = b; }",
      "{ a = b; ; }",
      "( a b )",
      "( , )",
      "a b",
      "a = b; c",
      "(a) = b;",
      ";",
      "}",
      "\x01",
      "{ a = b } c",
      "\"caf\xE9\"",
      "\"\xED\xA0\x80\"",
  };
  for (const std::string& text : cases) {
    const auto value = plist::parseText(text);
    // The message is built only when the expectation fails, that is when a value was read, so the
    // dereference only runs when a value is present.
    EXPECT_FALSE(value) << text << " gave " << describe(*value);
  }
}

TEST(TextReader, BoundsNesting) {
  const auto nested = [](int depth) { return std::string(depth, '(') + std::string(depth, ')'); };
  // The depth limit lies between 500 and 600 levels.
  EXPECT_TRUE(plist::parseText(nested(500)));
  EXPECT_FALSE(plist::parseText(nested(600)));
  // A million unclosed openers must be refused, not read to their full depth.
  EXPECT_FALSE(plist::parseText(std::string(1'000'000, '(')));
  EXPECT_FALSE(plist::parseText(std::string(1'000'000, '{') + "a = b;"));
}

}  // namespace
