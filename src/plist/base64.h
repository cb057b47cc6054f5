// Base64 for the data element of the XML form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plist/value.h"

namespace plist::detail {

// Standard alphabet with padding, on one line.
void appendBase64(std::string& out, const Data& data);

// White space anywhere is skipped. Padding is optional, but once it starts only padding and
// white space may follow; any other character, or a lone final character, is an error.
std::optional<Data> dataFromBase64(std::string_view text);

}  // namespace plist::detail
