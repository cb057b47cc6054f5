// Numbers as the XML form writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plist/value.h"

namespace plist::detail {

// An integer from -2^63 to 2^64-1 as a value (signed when it fits in int64): decimal with an
// optional sign, or "0x"/"0X" followed by hex digits; white space around it is ignored.
std::optional<Value> integerFromText(std::string_view text);

// A real in decimal or exponent form, or one of the nan/inf/infinity spellings with an
// optional sign (any letter case); white space around it is ignored.
std::optional<double> realFromText(std::string_view text);

// Shortest text that reads back as the same double. Infinities are written "+infinity" and
// "-infinity" and NaN "nan", the spellings both Apple's and Python's readers accept.
void appendReal(std::string& out, double value);

// Trims the white space XML allows around element text.
std::string_view trimSpace(std::string_view text);

}  // namespace plist::detail
