#include "core/bundle.h"

#include <re2/re2.h>

namespace core {

bool ValidBundle(std::string_view id) {
  // Prepared once; RE2 objects are safe to share between threads.
  static const RE2 pattern("^[A-Za-z0-9_.-]{1,255}$");
  return RE2::FullMatch(id, pattern);
}

}  // namespace core
