#include "core/filename.h"

#include <array>

#include "core/utf8.h"

namespace core {
namespace {

constexpr std::string_view kTrimSet = " .-";
constexpr std::string_view kForbidden = "/\\:*?\"<>|";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool becomesHyphen(char32_t c) {
  const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  return control || (c < 0x80 && kForbidden.find(char(c)) != std::string_view::npos);
}

// Hyphens for controls and forbidden characters, U+FFFD for each byte that is not UTF-8, and
// every run of white space as one space with none at either end.
std::string replaceAndCollapse(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool spacePending = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto point = decodeUtf8(text, i);
    const std::size_t length = point ? point->length : 1;
    std::string_view piece = point ? text.substr(i, length) : kReplacement;
    const char32_t c = point ? point->value : 0xFFFD;
    i += length;
    // Controls become hyphens first, so only the White_Space characters beyond them are left.
    if (becomesHyphen(c)) piece = "-";
    else if (isUnicodeSpace(c)) {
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
  std::string piece(trim(cutUtf8(trim(cleaned), limit)));
  if (piece.empty()) piece = fallback;
  if (reservedName(piece)) piece.insert(0, "_");
  return piece;
}

std::string Filename(const App& app) {
  return component(app.Name, "Приложение", 120) + "-" + component(app.Version, "без версии", 40) + ".ipa";
}

}  // namespace core
