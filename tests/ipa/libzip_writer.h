// Packages as real tools make them: deflated, through the archive library itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ipatest {

// Names are marked UTF-8 where they need it. False when the library fails.
bool writeDeflated(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace ipatest
