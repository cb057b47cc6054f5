/*
 * Builds the self-test line; the helper hash counts as embedded when kExpectedToolSha256 has 64
 * characters, a hexadecimal SHA-256's length.
 */
#include "app/self_test.h"

#include <string_view>

#include "app/build_config.h"

namespace app {

std::string selfTestRecord() {
  const bool embedded = std::string_view(kExpectedToolSha256).size() == 64;
  return std::string("{\"helperHashEmbedded\":") + (embedded ? "true" : "false") +
         ",\"iphoneTested\":false,\"networkTested\":false,\"version\":\"" + kVersion + "\",\"windows\":true}\n";
}

}  // namespace app
