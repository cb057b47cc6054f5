// UTF-8 for texts shown to the user: decoding one character, Unicode white space, and cutting
// text without breaking a character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;  // bytes it takes
};

// The well-formed character starting at `at` (no overlong forms, no surrogates, at most
// U+10FFFF), or nothing when the bytes there are not one.
std::optional<CodePoint> decodeUtf8(std::string_view text, std::size_t at);

// Unicode white space: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool isUnicodeSpace(char32_t c);

// The words of `text` joined with single spaces: runs of white space become one space and
// leading and trailing white space goes. Bytes that are not UTF-8 count as non-space.
std::string collapseSpaces(std::string_view text);

// The longest prefix of `text` of at most `limit` bytes that splits no character.
std::string_view cutUtf8(std::string_view text, std::size_t limit);

}  // namespace core
