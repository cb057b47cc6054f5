/*
 * Decodes single UTF-8 characters strictly and builds two text helpers on that decoder.
 * collapseSpaces steps through text with decodeUtf8 and treats each undecodable byte as an
 * ordinary character. cutUtf8 looks only at bytes to avoid splitting a character at a byte limit.
 */
#include "core/utf8.h"

namespace core {

std::optional<CodePoint> decodeUtf8(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return CodePoint{lead, 1};

  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // smallest value this length may carry; below it the form is overlong
  // Lead bytes C0 and C1 are rejected because they can only start overlong forms; F5 and above
  // would exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07, least = 0x10000;
  else return std::nullopt;

  // Too few bytes remain for the length the lead byte announces, so a truncated character fails.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // E0 80 80 decodes to 0 and fails as overlong against 0x800; ED A0 80 decodes to U+D800 and
  // fails as a surrogate.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return CodePoint{value, length};
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string collapseSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingSpace = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto point = decodeUtf8(text, at);
    const std::size_t length = point ? point->length : 1;
    if (point && isUnicodeSpace(point->value)) {
      // Leading white space never sets pendingSpace because out is empty. Trailing white space
      // sets it, but no later character uses it, so both ends vanish.
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out.push_back(' ');
      pendingSpace = false;
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string_view cutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Step back over continuation bytes to the start of the character that would be split
  // (at most three: no character is longer than four bytes).
  while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace core
