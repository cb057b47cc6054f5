#pragma once

#include <string_view>

#include "core/error.h"

namespace store {

// Moves the file `source` to `target` and fails, with the system's own message, when
// anything exists at `target`; an existing file is never replaced, also one that appeared
// a moment ago.
core::Status saveNew(std::string_view source, std::string_view target);

}  // namespace store
