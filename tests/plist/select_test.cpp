// The selecting reader must give exactly what the full reader gives once narrowed: the same
// value, or an error where the full reader has one. Each case is checked against it.
#include <gtest/gtest.h>

#include <string>

#include "describe.h"
#include "plist/select.h"

namespace {

using plist::Selection;

const Selection kIds{{{"id"}, {"store"}}};
const Selection kList{{}, &kIds};
const Selection kAnswer{{{"Status"}, {"List", &kList}, {"Total"}, {"Whole"}}};

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string document(const std::string& value) { return kHead + value + "\n</plist>\n"; }

// An answer as a phone writes it: indented, with a member the selection drops in every entry.
const std::string kIndented = document(
    "<dict>\n"
    "\t<key>Status</key>\n\t<string>BrowsingApplications</string>\n"
    "\t<key>Total</key>\n\t<integer>2</integer>\n"
    "\t<key>Skipped</key>\n\t<array><real>1.5</real><date>2020-01-01T00:00:00Z</date><false/></array>\n"
    "\t<key>List</key>\n\t<array>\n"
    "\t\t<dict>\n\t\t\t<key>id</key>\n\t\t\t<string>com.example.a &amp; b</string>\n"
    "\t\t\t<key>name</key>\n\t\t\t<string>Заметки</string>\n"
    "\t\t\t<key>store</key>\n\t\t\t<data>\n\t\t\tAAEC\n\t\t\t</data>\n\t\t</dict>\n"
    "\t\t<string>not a dictionary</string>\n"
    "\t\t<dict/>\n"
    "\t</array>\n"
    "\t<key>Whole</key>\n\t<dict><key>x</key><array><integer>1</integer><true/></array></dict>\n"
    "</dict>");

// What the reader must give for `bytes`: the full reader's value, narrowed.
std::string expected(const std::string& bytes, const Selection& keep) {
  const auto whole = plist::parse(bytes);
  return whole ? describe(plist::pruned(*whole, keep)) : "error";
}

std::string selected(const std::string& bytes, const Selection& keep) {
  const auto value = plist::parseSelected(bytes, keep);
  return value ? describe(*value) : "error";
}

TEST(Select, PlainAnswersAreReadByThePlainReader) {
  for (const std::string& answer : {kIndented, plist::toXml(*plist::parse(kIndented))}) {
    const auto plain = plist::detail::readPlainXml(answer, kAnswer);
    ASSERT_TRUE(plain.has_value()) << answer;
    EXPECT_EQ(describe(*plain), expected(answer, kAnswer));
    const plist::Value& list = *plain->find("List");
    ASSERT_EQ(list.get<plist::Array>()->size(), 3u);
    EXPECT_EQ(list.get<plist::Array>()->front().get<plist::Dict>()->size(), 2u) << "the name is dropped";
    EXPECT_EQ(plain->find("Skipped"), nullptr);
  }
}

TEST(Select, EdgesGiveWhatTheFullReaderGives) {
  const std::string cases[] = {
      // Kept and dropped members with references, empty forms and repeated keys.
      "<dict><key>Status</key><string>&#x41;&lt;&#1047;</string><key>Status</key><string>later</string></dict>",
      "<dict><key>Status</key><string/><key>Total</key><integer>0x1F</integer><key/><string/></dict>",
      "<dict><key>Status</key><dict/><key>List</key><array/><key>Whole</key><true/></dict>",
      "<dict><key>List</key><array><dict><key>id</key><string>a</string><key>id</key><integer>2</integer></dict>"
      "</array></dict>",
      // Errors in members the selection drops: still errors.
      "<dict><key>Other</key><string>&bogus;</string></dict>",
      "<dict><key>Other</key><string>\xC3\x28</string></dict>",
      "<dict><key>\xFF</key><string>a</string></dict>",
      "<dict><key>Other</key><integer>12a</integer></dict>",
      "<dict><key>Other</key><data>A*==</data></dict>",
      "<dict><key>Other</key><date>yesterday</date></dict>",
      "<dict><key>Other</key><true>x</true></dict>",
      "<dict><key>Other</key><key>a</key></dict>",
      "<dict><key>Other</key></dict>",
      "<dict><string>a</string></dict>",
      "<dict><key>Other</key><string>a</string>text</dict>",
      "<dict><key>Other</key><array><string>a</string></dict></array>",
      // Forms the plain reader leaves to the full one.
      "<dict><key>Status</key><string>a<![CDATA[<b>]]></string></dict>",
      "<dict><!-- note --><key>Status</key><string>a</string></dict>",
      "<dict>\r\n<key>Status</key><string>a\r\nb</string></dict>",
      "<dict ><key>Status</key><string>a</string></dict>",
      "<dict><key>Status</key><string id=\"1\">a</string></dict>",
      "<dict><key>Status</key><string>a\x01</string></dict>",
      "<dict><key>Status</key><true></true></dict>",
      "<string>top</string>",
      "<array><dict><key>id</key><string>a</string></dict></array>",
  };
  for (const std::string& value : cases) {
    const std::string bytes = document(value);
    EXPECT_EQ(selected(bytes, kAnswer), expected(bytes, kAnswer)) << value;
  }
  for (const std::string& bytes : {"\xEF\xBB\xBF" + kIndented, " " + kIndented, kIndented + "x",
                                   kIndented.substr(0, kIndented.size() - 10), std::string("(a, b)"),
                                   kHead + "<dict/></plist><dict/>", std::string()}) {
    EXPECT_EQ(selected(bytes, kAnswer), expected(bytes, kAnswer)) << bytes;
  }
}

TEST(Select, LimitsAreTheFullReadersLimits) {
  // Nesting one level past the limit, and a list of values past the memory budget but within
  // the element count.
  std::string deep;
  for (int i = 0; i < 512; ++i) deep += "<array>";
  for (int i = 0; i < 512; ++i) deep += "</array>";
  std::string many = "<array>";
  for (int i = 0; i < 1000000; ++i) many += "<true/>";
  many += "</array>";
  for (const std::string& value : {deep, "<array>" + deep + "</array>", many}) {
    const std::string bytes = document("<dict><key>Other</key>" + value + "</dict>");
    EXPECT_EQ(selected(bytes, kAnswer), expected(bytes, kAnswer)) << value.size();
  }
  EXPECT_EQ(selected(document("<dict><key>Other</key>" + many + "</dict>"), kAnswer), "error");
}

// Every single-byte change of a phone's answer, anywhere in it: the two readers agree.
TEST(Select, AgreesOnEveryOneByteChange) {
  const std::string answer = kIndented;
  const std::string bytes = "<>&/ \t\r\n\"#;x\xD0\x00";
  int plain = 0;
  for (std::size_t at = 0; at < answer.size(); ++at) {
    std::vector<std::string> changed{answer.substr(0, at) + answer.substr(at + 1)};
    for (const char c : std::string_view(bytes.data(), bytes.size() + 1)) {
      changed.push_back(answer.substr(0, at) + c + answer.substr(at));
      std::string replaced = answer;
      replaced[at] = c;
      changed.push_back(replaced);
    }
    for (const std::string& variant : changed) {
      if (plist::detail::readPlainXml(variant, kAnswer)) ++plain;
      ASSERT_EQ(selected(variant, kAnswer), expected(variant, kAnswer)) << at << ": " << variant;
    }
  }
  EXPECT_GT(plain, 1000) << "most changes inside text stay in the plain form";
}

}  // namespace
