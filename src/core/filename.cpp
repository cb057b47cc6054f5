#include "core/filename.h"

#include <array>

#include "plist/utf8.h"

namespace core {
namespace {

constexpr std::string_view kTrimSet = " .-";
constexpr std::string_view kForbidden = "/\\:*?\"<>|";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Code point of a sequence already known to be well-formed UTF-8.
char32_t codePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

bool becomesHyphen(char32_t c) {
  const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  return control || (c < 0x80 && kForbidden.find(char(c)) != std::string_view::npos);
}

// Unicode White_Space, less the controls that have already become hyphens.
bool whiteSpace(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Hyphens for controls and forbidden characters, U+FFFD for each byte that is not UTF-8, and
// every run of white space as one space with none at either end.
std::string replaceAndCollapse(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool spacePending = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = plist::detail::utf8SequenceLength(text.substr(i));
    std::string_view piece = kReplacement;
    char32_t c = 0xFFFD;
    if (length == 0) {
      length = 1;
    } else {
      piece = text.substr(i, length);
      c = codePoint(piece);
    }
    i += length;
    if (becomesHyphen(c)) piece = "-";
    else if (whiteSpace(c)) {
      spacePending = !out.empty();
      continue;
    }
    if (spacePending) out += ' ';
    spacePending = false;
    out += piece;
  }
  return out;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kTrimSet);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kTrimSet) - first + 1);
}

// Longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Windows refuses these device names whatever follows the first full stop. No non-ASCII
// character upper-cases into the letters and digits they use, so ASCII upper-casing decides it.
bool reservedName(std::string_view text) {
  std::string stem(text.substr(0, text.find('.')));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 4> kNames = {"CON", "PRN", "AUX", "NUL"};
  for (const auto name : kNames) {
    if (stem == name) return true;
  }
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

std::string component(std::string_view text, std::string_view fallback, std::size_t limit) {
  const std::string cleaned = replaceAndCollapse(text);
  std::string piece(trim(cut(trim(cleaned), limit)));
  if (piece.empty()) piece = fallback;
  if (reservedName(piece)) piece.insert(0, "_");
  return piece;
}

std::string Filename(const App& app) {
  return component(app.Name, "Приложение", 120) + "-" + component(app.Version, "без версии", 40) + ".ipa";
}

}  // namespace core
