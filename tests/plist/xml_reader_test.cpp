/*
 * Tests plist::parseXml one element kind at a time, comparing through describe so kind and bits
 * must match exactly. Besides every value form it reads, it checks that NaN spellings read as NaN,
 * that entities a document declares are never expanded, that malformed structure, out-of-range
 * numbers, impossible dates and bad base64 are refused, and that nesting depth is bounded even for
 * unclosed input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "describe.h"
#include "plist/plist.h"

namespace {

using plist::Array;
using plist::Data;
using plist::Date;
using plist::Dict;
using plist::Value;

// Adds the XML declaration and the plist root so each case states only the value.
std::string wrap(const std::string& body) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
}

struct Good {
  std::string xml;
  Value expected;
};

TEST(XmlReader, ReadsEveryElement) {
  // Line ends CR LF and lone CR both read as LF. Integers range over int64 and, above it, uint64,
  // with an optional + and a case-insensitive 0x. Reals past the double range give infinity, or
  // signed zero below it. Dates count seconds from 2001-01-01T00:00:00Z: 1970 is 11323 days
  // earlier, -978307200 seconds; "2024Z" is day 8400, 725760000, since omitted parts default to
  // the start; "2024-03Z" adds 60 days; dropping the seconds from 12:34:56 takes 56 off.
  const Good cases[] = {
      {wrap("<string>a &amp; b &lt; c &gt; &quot;&apos; &#x41;&#66;</string>"), "a & b < c > \"' AB"},
      {wrap("<string/>"), ""},
      {wrap("<string> </string>"), " "},
      {wrap("<string>a<![CDATA[<b>&amp;]]>c</string>"), "a<b>&amp;c"},
      {wrap("<string>a<!-- note -->b</string>"), "ab"},
      {wrap("<string>one\r\ntwo\rthree</string>"), "one\ntwo\nthree"},
      {wrap("<string>Заметки</string>"), "Заметки"},
      {wrap("<string>&#x1F44D;&#1047;&#x0000000041;</string>"), "👍ЗA"},
      {wrap("<integer>42</integer>"), 42},
      {wrap("<integer> -9223372036854775808 </integer>"), std::numeric_limits<std::int64_t>::min()},
      {wrap("<integer>9223372036854775807</integer>"), std::numeric_limits<std::int64_t>::max()},
      {wrap("<integer>18446744073709551615</integer>"), std::numeric_limits<std::uint64_t>::max()},
      {wrap("<integer>+7</integer>"), 7},
      {wrap("<integer>0x1F</integer>"), 31},
      {wrap("<integer>0XfFfFfFfFfFfFfFfF</integer>"), std::numeric_limits<std::uint64_t>::max()},
      {wrap("<real>1.5</real>"), 1.5},
      {wrap("<real> -2 </real>"), -2.0},
      {wrap("<real>.5</real>"), 0.5},
      {wrap("<real>1e3</real>"), 1000.0},
      {wrap("<real>inf</real>"), std::numeric_limits<double>::infinity()},
      {wrap("<real>+infinity</real>"), std::numeric_limits<double>::infinity()},
      {wrap("<real>-Infinity</real>"), -std::numeric_limits<double>::infinity()},
      {wrap("<real>1e400</real>"), std::numeric_limits<double>::infinity()},
      {wrap("<real>-1e-400</real>"), -0.0},
      {wrap("<real>0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
            "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"
            "</real>"),
       0.0},
      {wrap("<true/>"), true},
      {wrap("<false/>"), false},
      {wrap("<date>2001-01-01T00:00:00Z</date>"), Date{0}},
      {wrap("<date>2024-02-29T12:34:56Z</date>"), Date{730902896}},
      {wrap("<date>1970-01-01T00:00:00Z</date>"), Date{-978307200}},
      {wrap("<date>2024Z</date>"), Date{725760000}},
      {wrap("<date>2024-03Z</date>"), Date{730944000}},
      {wrap("<date>2024-02-29T12:34Z</date>"), Date{730902840}},
      {wrap("<data>\n\tSGVs\n\tbG8=\n</data>"), Data{'H', 'e', 'l', 'l', 'o'}},
      {wrap("<data>SGVsbG8</data>"), Data{'H', 'e', 'l', 'l', 'o'}},
      {wrap("<data>SGk=</data>"), Data{'H', 'i'}},
      {wrap("<data></data>"), Data{}},
      {wrap("<data/>"), Data{}},
      {wrap("<array/>"), Array{}},
      {wrap("<dict/>"), Dict{}},
      {wrap("<array>\n  <integer>1</integer>\n  <array><string>x</string></array>\n</array>"),
       Array{1, Array{"x"}}},
      {wrap("<dict><key>a</key><integer>1</integer><key>a</key><string>later</string></dict>"),
       Dict{{"a", "later"}}},
      {wrap("<dict><key/><true/><key>k &amp; l</key><dict><key>x</key><false/></dict></dict>"),
       Dict{{"", true}, {"k & l", Dict{{"x", false}}}}},
      // The plist wrapper may be left out, and a document type is skipped, never loaded.
      {"<dict><key>a</key><string>b</string></dict>", Dict{{"a", "b"}}},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><true/></plist>\n",
       true},
      {"\xEF\xBB\xBF<plist><true/></plist>", true},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.xml);
    const auto value = plist::parseXml(c.xml);
    ASSERT_TRUE(value) << value.error().message;
    // Comparing descriptions catches a zero of the wrong sign or a value of the wrong kind, and
    // shows both in the failure.
    EXPECT_EQ(describe(*value), describe(c.expected));
  }
}

TEST(XmlReader, ReadsNan) {
  // Each spelling, the signed one included, must give a double that is NaN; isnan is used because
  // NaN never equals itself.
  for (const char* text : {"nan", "NaN", "-nan"}) {
    const auto value = plist::parseXml(wrap(std::string("<real>") + text + "</real>"));
    ASSERT_TRUE(value && value->is<double>()) << text;
    EXPECT_TRUE(std::isnan(*value->get<double>()));
  }
}

TEST(XmlReader, ExpandsNoDeclaredEntity) {
  // Entities a document declares for itself are never expanded, however they nest: a reference
  // to one is an error, and the declarations alone change nothing.
  std::string doctype = "<!DOCTYPE plist [<!ENTITY a \"boom\">";
  // Entities b through j each refer ten times to the one before, so &j; would expand to 10^9
  // copies of "boom", about four billion bytes; both a deep and a shallow reference must fail.
  for (int i = 1; i < 10; ++i) {
    doctype += "<!ENTITY " + std::string(1, char('a' + i)) + " \"";
    for (int j = 0; j < 10; ++j) doctype += "&" + std::string(1, char('a' + i - 1)) + ";";
    doctype += "\">";
  }
  doctype += "]>";
  EXPECT_FALSE(plist::parseXml(doctype + "<plist><string>&j;</string></plist>"));
  EXPECT_FALSE(plist::parseXml(doctype + "<plist><string>&a;</string></plist>"));
  // Declarations with no reference are skipped and the document still reads.
  const auto value = plist::parseXml(doctype + "<plist><string>a</string></plist>");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(*value, Value("a"));
}

TEST(XmlReader, RefusesBadDocuments) {
  // Refused: a root that is missing, repeated or followed by text; unknown elements and a plist or
  // key where a value belongs; a dict key without a value; integers one past either end of their
  // range or with misplaced signs; reals with trailing text; dates with an out-of-range month, a
  // 29 February in 2023, hour 24, no Z or trailing text; base64 with bad characters, too few
  // symbols or padding out of place.
  const std::string cases[] = {
      "",
      "   ",
      "<plist>",
      "<plist><array><string>a</string></plist>",
      "<plist><string>a</string>",
      "<plist></plist>",
      "<plist> </plist>",
      "<plist><true/><true/></plist>",
      "<plist><true/></plist><plist/>",
      "text<plist><true/></plist>",
      "<plist><foo/></plist>",
      "<plist><key>a</key></plist>",
      "<plist><plist><true/></plist></plist>",
      "<plist><array><plist/></array></plist>",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>a</string></dict></plist>",
      "<plist><dict><key>a</key><key>b</key></dict></plist>",
      "<plist><dict>text<key>a</key><true/></dict></plist>",
      "<plist><array>text</array></plist>",
      "<plist><string>a<b/></string></plist>",
      "<plist><key>a<b/></key></plist>",
      "<plist><integer/></plist>",
      "<plist><integer>12a</integer></plist>",
      "<plist><integer>1.5</integer></plist>",
      "<plist><integer>18446744073709551616</integer></plist>",
      "<plist><integer>-9223372036854775809</integer></plist>",
      "<plist><integer>--5</integer></plist>",
      "<plist><integer>- 5</integer></plist>",
      "<plist><integer>0x</integer></plist>",
      "<plist><integer>0x-5</integer></plist>",
      "<plist><integer>-0x5</integer></plist>",
      "<plist><real/></plist>",
      "<plist><real>abc</real></plist>",
      "<plist><real>1.5x</real></plist>",
      "<plist><real>+-1</real></plist>",
      "<plist><date/></plist>",
      "<plist><date>2024-13-01T00:00:00Z</date></plist>",
      "<plist><date>2023-02-29T00:00:00Z</date></plist>",
      "<plist><date>2024-01-01T24:00:00Z</date></plist>",
      "<plist><date>2024-01-01T00:00:00</date></plist>",
      "<plist><date>2024-01-01T00:00:00Zjunk</date></plist>",
      "<plist><date>24-01-01T00:00:00Z</date></plist>",
      "<plist><data>SGVsbG8*</data></plist>",
      "<plist><data>S</data></plist>",
      "<plist><data>SGVsb</data></plist>",
      "<plist><data>SG=VsbG8=</data></plist>",
      "<plist><data>====</data></plist>",
      "<plist><data>SGk===</data></plist>",
      "<plist><data>SGVsbG8<true/></data></plist>",
      "<plist><true/></plist>junk",
      // References to no character, unknown entities, a bare ampersand, text that is no UTF-8.
      "<plist><string>a&#0;b</string></plist>",
      "<plist><string>&#xD800;</string></plist>",
      "<plist><string>&#x110000;</string></plist>",
      "<plist><string>&#99999999999999999999;</string></plist>",
      "<plist><string>&#X41;</string></plist>",
      "<plist><string>&#;</string></plist>",
      "<plist><string>&foo;</string></plist>",
      "<plist><string>a & b</string></plist>",
      "<plist><key>&nbsp;</key></plist>",
      "<plist><string>\xFF</string></plist>",
      "<plist><string>\xED\xA0\x80</string></plist>",
  };
  for (const std::string& xml : cases) {
    const auto value = plist::parseXml(xml);
    // Built only on failure, when a value was read, so the dereference has something to read.
    EXPECT_FALSE(value) << xml << " gave " << describe(*value);
  }
}

TEST(XmlReader, BoundsNesting) {
  // Builds depth levels of nested empty arrays inside the plist root.
  const auto nested = [](int depth) {
    std::string xml = "<plist>";
    for (int i = 0; i < depth; ++i) xml += "<array>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</plist>";
  };
  // The depth limit lies between 500 and 600 levels.
  EXPECT_TRUE(plist::parseXml(nested(500)));
  EXPECT_FALSE(plist::parseXml(nested(600)));
  // 200000 levels must come back as an error rather than be read to their full depth.
  EXPECT_FALSE(plist::parseXml(nested(200000)));
  // Unclosed, as a hostile peer would send it.
  std::string unclosed = "<plist>";
  // Openers only, never closed, so the reader must stop at the depth limit instead of waiting for
  // the end.
  for (int i = 0; i < 200000; ++i) unclosed += "<array>";
  EXPECT_FALSE(plist::parseXml(unclosed));
}

}  // namespace
