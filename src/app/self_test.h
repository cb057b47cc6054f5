#pragma once

#include <string>

namespace app {

inline constexpr const char* kVersion = "0.14.0-test.1";

// The self-test record: build facts as one compact JSON line.
std::string selfTestRecord();

}  // namespace app
