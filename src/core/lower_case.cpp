/*
 * Lower-cases UTF-8 text one code point at a time. ASCII bytes are shifted in place, and other
 * characters are decoded and handed to appendLowerCase. appendLowerCase tries a fixed-offset path
 * for common Latin and Cyrillic letters, then a binary search of the one-to-one table, then a scan
 * of the one-to-many entries, and otherwise keeps the code point unchanged.
 */
#include "core/lower_case.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "core/utf8.h"
#include "plist/utf8.h"

namespace core {
namespace {

struct SingleLower {
  char32_t from;
  char32_t to;
};

struct MultipleLower {
  char32_t from;
  const char* to;  // UTF-8
};

#include "core/lower_case_table.inc"

// The letters most names are made of, Latin and Cyrillic, map by a fixed offset without a
// search of the table.
std::optional<char32_t> simpleLower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;  // А..Я
  // These capitals sit 0x50 below their lower forms: Ё U+0401 plus 0x50 gives ё U+0451.
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;  // Ѐ..Џ, Ё among them
  if (c >= 0x0430 && c <= 0x045F) return c;         // already lower case
  return std::nullopt;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

void appendLowerCase(std::string& out, char32_t c) {
  if (const auto simple = simpleLower(c)) {
    plist::detail::appendUtf8(out, *simple);
    return;
  }
  // lower_bound only finds entries if kSingleLower is sorted by `from`.
  const auto single = std::lower_bound(std::begin(kSingleLower), std::end(kSingleLower), c,
                                       [](const SingleLower& entry, char32_t value) { return entry.from < value; });
  if (single != std::end(kSingleLower) && single->from == c) {
    plist::detail::appendUtf8(out, single->to);
    return;
  }
  for (const MultipleLower& entry : kMultipleLower) {
    if (entry.from == c) {
      out += entry.to;
      return;
    }
  }
  plist::detail::appendUtf8(out, c);
}

std::string lowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Only a mark at offset 0 is dropped; one later in the text goes through appendLowerCase like
  // any other character.
  std::size_t at = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (at < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte);
      ++at;
    } else if (const auto point = decodeUtf8(text, at)) {
      appendLowerCase(out, point->value);
      at += point->length;
    } else {
      // One byte is skipped per failure: E2 82 followed by 'A' gives two U+FFFD and then 'a',
      // because E2 lacks its continuation bytes and 82 is no lead byte.
      plist::detail::appendUtf8(out, plist::detail::kReplacement);
      ++at;
    }
  }
  return out;
}

}  // namespace core
