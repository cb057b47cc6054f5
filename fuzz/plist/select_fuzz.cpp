// The selecting reader against the full one on arbitrary bytes: both fail, or both give the
// same narrowed value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plist/select.h"

namespace {

const plist::Selection kEntry{{{"CFBundleIdentifier"}, {"CFBundleDisplayName"}, {"iTunesMetadata"}}};
const plist::Selection kList{{}, &kEntry};
const plist::Selection kAnswer{{{"Status"}, {"CurrentList", &kList}, {"Total"}, {"Error"}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto selected = plist::parseSelected(bytes, kAnswer);
  const auto whole = plist::parse(bytes);
  if (selected.has_value() != whole.has_value()) std::abort();
  if (selected && plist::toXml(*selected) != plist::toXml(plist::pruned(*whole, kAnswer))) std::abort();
  return 0;
}
