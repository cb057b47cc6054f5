// Lower case of UTF-8 text, the same as Qt 5.15's QString::fromUtf8(text).toLower() gives,
// without Qt: the device command process sorts application names by it.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Appends the lower case of one code point: Unicode's simple mapping, or the two code points
// of U+0130 (i and a combining dot above). No context is looked at: a final sigma becomes σ.
void appendLowerCase(std::string& out, char32_t c);

// The lower case of `text`, one code point at a time. Like QString::fromUtf8, one byte order
// mark at the very start goes, and each byte that starts no well-formed character becomes
// U+FFFD.
std::string lowerCase(std::string_view text);

}  // namespace core
