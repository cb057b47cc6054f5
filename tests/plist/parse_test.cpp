/*
 * Checks that plist::parse chooses the binary, XML or text reader from the content alone, past a
 * UTF-8 byte-order mark and leading whitespace, that its string and byte-span overloads agree, and
 * that empty or malformed input is refused.
 */
#include <gtest/gtest.h>

#include "plist/plist.h"

namespace {

using plist::Data;
using plist::Value;

// A minimal binary property list whose one value is true.
const std::string kBinaryTrue = std::string("bplist00\x09\x08", 10) + std::string(6, '\0') + "\x01\x01" +
                                std::string(7, '\0') + "\x01" + std::string(8, '\0') + std::string(7, '\0') + "\x09";

TEST(Parse, ChoosesTheReaderByContent) {
  const struct {
    std::string bytes;
    Value expected;
  } cases[] = {
      {kBinaryTrue, true},
      {"\xEF\xBB\xBF \n" + kBinaryTrue, true},
      {"<?xml version=\"1.0\"?><plist><string>x</string></plist>", "x"},
      {"\xEF\xBB\xBF\r\n\t<?xml version=\"1.0\"?><plist><false/></plist>", false},
      {"<!DOCTYPE plist><plist><true/></plist>", true},
      {"<plist><integer>3</integer></plist>", 3},
      {"<!-- written by hand --><plist><true/></plist>", true},
      // "<" followed by hex digits is data in the text form.
      {"<0aff>", Data{0x0A, 0xFF}},
      {"\xEF\xBB\xBF{ a = b; }", plist::Dict{{"a", "b"}}},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    const auto value = plist::parse(c.bytes);
    ASSERT_TRUE(value) << c.bytes << ": " << value.error().message;
    EXPECT_EQ(*value, c.expected) << c.bytes;
    // The same bytes as a span must give the same value as the string.
    const auto fromBytes =
        plist::parse(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(*fromBytes, c.expected);
  }
}

TEST(Parse, RefusesEmptyAndMalformedInput) {
  // A byte-order mark or whitespace with nothing after it counts as empty, and a bare binary
  // header is malformed.
  for (const std::string bytes : {"", " \n\t", "\xEF\xBB\xBF", "\xEF\xBB\xBF  ", "bplist00", "bplist01 garbage",
                                  "<?xml version=\"1.0\"?>", "<plist><true/>", "<zz>", "\xFF\xFE{}"}) {
    EXPECT_FALSE(plist::parse(bytes)) << bytes;
  }
}

}  // namespace
