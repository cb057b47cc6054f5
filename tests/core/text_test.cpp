/*
 * Checks core::Text, which turns a plist or JSON value into display text. Strings are kept as they
 * are, booleans become Да or Нет, integers are written in full and reals in shortest round-trip
 * form. Plist dates count from 2001-01-01 UTC, data and arrays are written in brackets, dicts as
 * map[key:value], and null or a null pointer gives empty text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/text.h"

namespace {

TEST(Text, PlistValues) {
  EXPECT_EQ(core::Text(static_cast<const plist::Value*>(nullptr)), "");
  const struct {
    plist::Value value;
    std::string text;
  } cases[] = {
      {plist::Value(std::string("  as is ")), "  as is "},
      {plist::Value(std::string()), ""},
      {plist::Value(true), "Да"},
      {plist::Value(false), "Нет"},
      {plist::Value(std::int64_t{45}), "45"},
      {plist::Value(std::int64_t{-7}), "-7"},
      {plist::Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {plist::Value(0.1), "0.1"},
      {plist::Value(2.5), "2.5"},
      {plist::Value(100.0), "100"},
      {plist::Value(1e21), "1e+21"},
      {plist::Value(1.5e-7), "1.5e-07"},
      {plist::Value(plist::Date{0}), "2001-01-01T00:00:00Z"},
      {plist::Value(plist::Data{1, 2, 255}), "[1 2 255]"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::Text(&c.value), c.text);
}

TEST(Text, ALimitCutsWithoutBreakingACharacter) {
  // One MiB of zero bytes limited to 12 gives six bracketed values and no closing bracket.
  const plist::Value data(plist::Data(1 << 20, 0));
  EXPECT_EQ(core::Text(&data, 12), "[0 0 0 0 0 0");
  const plist::Value nested(plist::Array{plist::Value(std::string("ёж")), plist::Dict{{"k", plist::Value(true)}}});
  EXPECT_EQ(core::Text(&nested), "[ёж map[k:Да]]");
  // With a limit of 4, "[ё" already takes 3 bytes and the next would be half of ж, so the cut
  // falls before it.
  EXPECT_EQ(core::Text(&nested, 4), "[ё") << "the second byte of ж is not taken alone";
  EXPECT_EQ(core::Text(&nested, 100), core::Text(&nested));
}

TEST(Text, JsonValues) {
  using json = nlohmann::ordered_json;
  const struct {
    json value;
    std::string text;
  } cases[] = {
      {json("mail@example.com"), "mail@example.com"}, {json(true), "Да"},       {json(false), "Нет"},
      {json(123456789), "123456789"},                 {json(-3), "-3"},         {json(2.25), "2.25"},
      {json(nullptr), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(core::Text(&c.value), c.text);
  EXPECT_EQ(core::Text(static_cast<const json*>(nullptr)), "");
}

// realText must give text that stod reads back to exactly the same double.
TEST(Text, RealsRoundTrip) {
  for (const double value : {0.1, 1.0 / 3.0, 123456.789, 1e-5, 9.999e20, 6.02214076e23}) {
    EXPECT_EQ(std::stod(core::realText(value)), value) << core::realText(value);
  }
}

}  // namespace
