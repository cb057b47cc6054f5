// Our case mapping against Qt's, the mapping the list's order was defined by.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/lower_case.h"

namespace {

// The character as UTF-16 code units; QString::fromUcs4 would drop U+FEFF as a byte order mark.
QString oneCharacter(char32_t cp) {
  if (!QChar::requiresSurrogates(cp)) return QString(QChar(static_cast<char16_t>(cp)));
  const QChar pair[] = {QChar(QChar::highSurrogate(cp)), QChar(QChar::lowSurrogate(cp))};
  return QString(pair, 2);
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// What the list's sort key was made by before: Qt's decoding and lower case of the whole name.
std::string qtLower(const std::string& text) {
  return utf8(QString::fromUtf8(text.data(), static_cast<int>(text.size())).toLower());
}

TEST(LowerCase, EveryCodePointMapsAsQtMapsIt) {
  int differences = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const QString character = oneCharacter(cp);
    std::string mapped;
    core::appendLowerCase(mapped, cp);
    const std::string expected = utf8(character.toLower());
    // The one-character text, decoded as the sort key decodes it (U+FEFF alone is a byte order
    // mark there and goes).
    const std::string text = utf8(character);
    const std::string whole = core::lowerCase(text);
    if (mapped != expected || whole != qtLower(text)) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(cp);
      if (++differences == 20) return;
    }
  }
}

TEST(LowerCase, WholeTextsMapWithoutContext) {
  const char* texts[] = {
      "",
      "Hello, МИР! Ёж Äpfel",
      "ΟΔΥΣΣΕΥΣ ΣΑΣ Σ",           // no final sigma: every Σ becomes σ
      "İSTANBUL İ",               // U+0130 becomes i and a combining dot
      "ՀԱՅԱՍՏԱՆ և ﬓ",             // Armenian, with a ligature that has no single upper case
      "𐐀𐐁𐐂 Deseret 𞤀𞤁",        // supplementary plane: Deseret and Adlam
      "ǄǅǆǇ ΩKÅ ẞ Ⅻ ⓐⒶ Ꭰ Ა",      // titlecase, signs with letter lower cases, Cherokee, Georgian
      "中文 日本語 한국어 🍎",
      "a\xEF\xBB\xBF" "b",        // a byte order mark inside the text stays
  };
  for (const char* text : texts) EXPECT_EQ(core::lowerCase(text), qtLower(text)) << text;
  EXPECT_EQ(core::lowerCase("ΣΑΣ İ"), "σασ i\xCC\x87");
}

TEST(LowerCase, BytesThatAreNotUtf8BecomeReplacementCharactersAsInQt) {
  const std::string texts[] = {
      "\xEF\xBB\xBF" "Ab",                      // a leading byte order mark goes
      "\xEF\xBB\xBF\xEF\xBB\xBF" "B",           // only the first
      "\xEF\xBB\xBF",
      "A\xE2\x82",                              // cut short at the end
      "A\xE2\x82Z\xCE",                         // cut short before another character
      "\x80\xBF\xFF\xFE\xF5",                   // stray continuation and impossible bytes
      "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF",   // overlong forms
      "\xED\xA0\x80\xED\xBF\xBF",               // surrogates
      "\xF4\x90\x80\x80",                       // above U+10FFFF
      "\xEF\xBF\xBF\xF4\x8F\xBF\xBF",           // noncharacters are characters
  };
  for (const std::string& text : texts) EXPECT_EQ(core::lowerCase(text), qtLower(text)) << ::testing::PrintToString(text);

  // Short texts of bytes that start, continue or break characters, in every order a simple
  // generator walks.
  const unsigned char bytes[] = {0x41, 0xC3, 0x84, 0xCE, 0xA3, 0xE2, 0x82, 0xAC, 0xEF, 0xBB,
                                 0xBF, 0xF0, 0x90, 0x80, 0xED, 0xA0, 0xC0, 0xF4, 0xFF, 0xC4};
  std::uint32_t state = 1;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    state = state * 1664525u + 1013904223u;
    const int length = 1 + static_cast<int>(state >> 29);
    for (int i = 0; i < length; ++i) {
      state = state * 1664525u + 1013904223u;
      text += static_cast<char>(bytes[(state >> 16) % std::size(bytes)]);
    }
    ASSERT_EQ(core::lowerCase(text), qtLower(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
