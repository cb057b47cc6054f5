// Chooses the reader by the first bytes of the content.
#include "plist/plist.h"

namespace plist {

Expected<Value> parse(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  const std::string_view content = start == std::string_view::npos ? std::string_view() : bytes.substr(start);
  if (content.empty()) return std::unexpected(Error{"empty property list"});
  if (content.starts_with("bplist00")) {
    return parseBinary(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  }
  // "<!--" cannot open the text form (there "<" starts hex data), so a leading comment means XML.
  if (content.starts_with("<?xml") || content.starts_with("<!DOCTYPE") || content.starts_with("<plist") ||
      content.starts_with("<!--")) {
    return parseXml(content);
  }
  return parseText(content);
}

Expected<Value> parse(std::span<const std::uint8_t> bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace plist
