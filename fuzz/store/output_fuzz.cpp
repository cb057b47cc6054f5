// The tool's output is outside input: reading its objects and describing a failure must
// never crash, and the description stays short, valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "store/output.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);

  // The account operations turn members into text; that must hold for any object read.
  for (const auto& object : store::Objects(output)) {
    for (const auto& member : object.items()) (void)core::Text(&member.value());
  }

  const std::string description = store::Diagnostic(output);
  if (description.size() > 1600) std::abort();
  for (std::size_t at = 0; at < description.size();) {
    const auto point = core::decodeUtf8(description, at);
    if (!point) std::abort();
    at += point->length;
  }
  return 0;
}
