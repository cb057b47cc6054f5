/*
 * Moves a file to a target name that is still free, giving the platform's own message on failure.
 */
#include "store/save.h"

#include "platform/platform.h"

namespace store {

core::Status saveNew(std::string_view source, std::string_view target) {
  const std::error_code error = platform::moveNoReplace(platform::pathFromUtf8(source), platform::pathFromUtf8(target));
  if (error) return core::fail(platform::systemMessage(error));
  return {};
}

}  // namespace store
