#pragma once

#include <string>

#include "app/build_config.h"  // kVersion

namespace app {

// The self-test record: build facts as one compact JSON line.
std::string selfTestRecord();

}  // namespace app
