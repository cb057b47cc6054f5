/*
 * Checks the XML property-list writer: toXml must produce the fixed XML declaration, doctype and
 * plist opening tag, then the whole value on one line, then the closing tag and a newline. The
 * body helper strips that frame, so each case compares only the value's markup. The round-trip
 * test feeds toXml output back through parseXml and compares the two values by their describe
 * text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "describe.h"
#include "plist/plist.h"

namespace {

using plist::Array;
using plist::Data;
using plist::Date;
using plist::Dict;
using plist::Value;

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">";

// When the frame is missing, body fails the current test but still returns a substring. The
// trailing 9 is the length of the closing tag plus its newline, so kHead + "<true/>" +
// "</plist>\n" yields "<true/>".
std::string body(const Value& value) {
  const std::string xml = plist::toXml(value);
  EXPECT_TRUE(xml.starts_with(kHead) && xml.ends_with("</plist>\n")) << xml;
  return xml.substr(kHead.size(), xml.size() - kHead.size() - 9);
}

TEST(XmlWriter, WritesTheWholeDocumentOnOneLine) {
  EXPECT_EQ(plist::toXml(Dict{{"Label", "x"}, {"Request", "QueryType"}}),
            kHead + "<dict><key>Label</key><string>x</string><key>Request</key><string>QueryType</string></dict>"
                    "</plist>\n");
}

TEST(XmlWriter, WritesEachKind) {
  // The cases cover escaping, number edge values, dates, base64 padding and empty containers. Only
  // &, < and > become entities, quotes stay raw, and a carriage return becomes a character
  // reference while tab and newline stay as they are.
  const struct {
    Value value;
    std::string xml;
  } cases[] = {
      {"", "<string></string>"},
      {"a & b < c > d \"'", "<string>a &amp; b &lt; c &gt; d \"'</string>"},
      {"]]>", "<string>]]&gt;</string>"},
      {"tab\tline\nreturn\r", "<string>tab\tline\nreturn&#13;</string>"},
      {"Заметки 👍", "<string>Заметки 👍</string>"},
      // Text XML cannot carry becomes U+FFFD: control characters, bytes that are no UTF-8,
      // overlong forms, encoded surrogates, a sequence cut short.
      {std::string("a\x01" "b\x1F" "c", 5), "<string>a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c</string>"},
      {std::string("\0", 1), "<string>\xEF\xBF\xBD</string>"},
      {"\xFF\xC0\x80", "<string>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</string>"},
      {"\xED\xA0\x80", "<string>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</string>"},
      {"ok\xD0", "<string>ok\xEF\xBF\xBD</string>"},
      {0, "<integer>0</integer>"},
      {std::numeric_limits<std::int64_t>::min(), "<integer>-9223372036854775808</integer>"},
      {std::numeric_limits<std::uint64_t>::max(), "<integer>18446744073709551615</integer>"},
      {0.1, "<real>0.1</real>"},
      {-0.0, "<real>-0</real>"},
      {1e21, "<real>1e+21</real>"},
      {2.0, "<real>2</real>"},
      {std::numeric_limits<double>::infinity(), "<real>+infinity</real>"},
      {-std::numeric_limits<double>::infinity(), "<real>-infinity</real>"},
      {std::numeric_limits<double>::quiet_NaN(), "<real>nan</real>"},
      {true, "<true/>"},
      {false, "<false/>"},
      {Date{0}, "<date>2001-01-01T00:00:00Z</date>"},
      {Date{730902896.75}, "<date>2024-02-29T12:34:56Z</date>"},
      {Date{-0.5}, "<date>2000-12-31T23:59:59Z</date>"},
      {Date{-1e300}, "<date>0001-01-01T00:00:00Z</date>"},
      {Date{1e300}, "<date>9999-12-31T23:59:59Z</date>"},
      {Date{std::numeric_limits<double>::quiet_NaN()}, "<date>2001-01-01T00:00:00Z</date>"},
      {Data{}, "<data></data>"},
      {Data{'H'}, "<data>SA==</data>"},
      {Data{'H', 'i'}, "<data>SGk=</data>"},
      {Data{'H', 'i', '!'}, "<data>SGkh</data>"},
      {Data{0xFB, 0xFF, 0xBF}, "<data>+/+/</data>"},
      {plist::Uid{12}, "<dict><key>CF$UID</key><integer>12</integer></dict>"},
      {Array{}, "<array/>"},
      {Dict{}, "<dict/>"},
      {Array{1, Array{}, "x"}, "<array><integer>1</integer><array/><string>x</string></array>"},
      {Dict{{"<&>", Dict{}}}, "<dict><key>&lt;&amp;&gt;</key><dict/></dict>"},
  };
  // The date cases count seconds from 2001-01-01 UTC and floor them, so -0.5 lands on the previous
  // second. Dates clamp to years 1 and 9999, and NaN is written as the reference date. Data is
  // padded base64, so 1, 2 and 3 bytes give two, one and no '=' characters.
  for (const auto& c : cases) EXPECT_EQ(body(c.value), c.xml);
}

TEST(XmlWriter, WritesLongDataOnOneLine) {
  // 3000 bytes are 1000 base64 groups of four characters: 4000 characters with no padding and no
  // line breaks.
  const std::string xml = body(Data(3000, 0x41));
  EXPECT_EQ(xml.size(), std::string("<data></data>").size() + 4000);
  EXPECT_EQ(xml.find('\n'), std::string::npos);
}

TEST(XmlWriter, ReadsBackTheSameValue) {
  Value deep = "bottom";
  // Wraps the string in 500 nested arrays, so the round trip must also survive deep nesting in
  // both writer and parser.
  for (int i = 0; i < 500; ++i) deep = Array{std::move(deep)};
  const Value cases[] = {
      Dict{{"Command", "Browse"},
           {"ClientOptions", Dict{{"ReturnAttributes", Array{"CFBundleIdentifier", "CFBundleVersion"}}}},
           {"PackageType", "Developer"}},
      Dict{{"numbers", Array{-1, std::numeric_limits<std::int64_t>::max(), std::uint64_t{1} << 63, 0.1, -2.5e-300}},
           {"text", Array{"", "  ", "\r\n", "<![CDATA[x]]>", "&#13;", "Вантрикс"}},
           {"data", Data{0, 1, 2, 0xFF}},
           {"when", Date{-978307200}},
           {"flags", Array{true, false}},
           {"", Dict{}}},
      deep,
  };
  for (const Value& value : cases) {
    const auto back = plist::parseXml(plist::toXml(value));
    // ASSERT ends this test on a parse error, so *back is never read from a failed result.
    ASSERT_TRUE(back) << back.error().message;
    // The cases include a 2^63 unsigned integer, -2.5e-300 and text with CR LF, so both the number
    // forms and the &#13; escape must come back unchanged.
    EXPECT_EQ(describe(*back), describe(value));
  }
}

}  // namespace
