/*
 * Decodes the text of XML elements for the readers. appendResolved copies raw text into `out` and
 * expands each reference as it meets it: the five named entities directly, and numeric references
 * through appendCharacter. appendCharacter parses a decimal or hex code, rejects code points XML
 * may not hold, and appends the UTF-8 bytes. tooManyElements caps a document by its count of "<".
 * isXmlSpace recognises the white space allowed between elements.
 */
#include "plist/xml_text.h"

#include <algorithm>

#include "plist/utf8.h"

namespace plist::detail {
namespace {

// "#65" or "#x41": a reference to a character that XML documents may hold.
bool appendCharacter(std::string_view name, std::string& out) {
  // Needs "#" and at least one more character; "#x" alone passes here and is then rejected because
  // its digits are empty.
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  char32_t code = 0;
  for (const char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    // Checking after every digit keeps `code` at most 0x10FFFF before the next multiply, so it
    // cannot overflow; "#x110000" fails at its sixth digit.
    if (code > 0x10FFFF) return false;
  }
  // Surrogates (0xD800–0xDFFF), 0xFFFE, 0xFFFF and most controls are refused, so "#xD800" returns
  // false.
  const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                       (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
  if (!allowed) return false;
  appendUtf8(out, code);
  return true;
}

}  // namespace

bool appendResolved(std::string_view raw, std::string& out) {
  for (;;) {
    const std::size_t amp = raw.find('&');
    if (amp == std::string_view::npos) {
      out += raw;
      return true;
    }
    out += raw.substr(0, amp);
    const std::size_t end = raw.find(';', amp);
    // On failure `out` keeps everything appended so far, including the text before this "&".
    if (end == std::string_view::npos) return false;
    const std::string_view name = raw.substr(amp + 1, end - amp - 1);
    // Consuming through ";" before the name is judged lets the loop go on with the rest; `name`
    // still views the same characters.
    raw.remove_prefix(end + 1);
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (!appendCharacter(name, out)) return false;
  }
}

bool tooManyElements(std::string_view document) {
  constexpr std::size_t kMostTags = std::size_t{1} << 20;
  // The count only runs past 1 MiB, since a shorter document cannot hold more than 2^20 "<".
  return document.size() > kMostTags &&
         static_cast<std::size_t>(std::count(document.begin(), document.end(), '<')) > kMostTags;
}

bool isXmlSpace(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace plist::detail
