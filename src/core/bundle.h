#pragma once

#include <string_view>

namespace core {

// A bundle identifier is 1 to 255 characters from A-Z, a-z, 0-9, "_", "." and "-"; the whole
// text must match, so a trailing line break makes it invalid.
bool ValidBundle(std::string_view id);

}  // namespace core
