// Feeds arbitrary bytes to one property-list reader (chosen at build time). Besides surviving
// every input, a value that was read must come out of the writer as XML that reads back. The
// first writing may merge what XML cannot tell apart (keys differing only in control
// characters, a Uid and its dictionary form); from then on writing and reading must be stable.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "plist/plist.h"

namespace {

plist::Expected<plist::Value> read(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
#if defined(PLIST_FUZZ_READER_xml)
  return plist::parseXml(text);
#elif defined(PLIST_FUZZ_READER_binary)
  (void)text;
  return plist::parseBinary(bytes);
#elif defined(PLIST_FUZZ_READER_text)
  return plist::parseText(text);
#else
  (void)text;
  return plist::parse(bytes);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = read(std::span(data, size));
  if (!value) return 0;
  const auto first = plist::parseXml(plist::toXml(*value));
  if (!first) std::abort();
  const std::string xml = plist::toXml(*first);
  const auto second = plist::parseXml(xml);
  if (!second || plist::toXml(*second) != xml) std::abort();
  return 0;
}
