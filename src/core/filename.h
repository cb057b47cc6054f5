// Safe file names for saved IPA packages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/records.h"

namespace core {

// "<name>-<version>.ipa" from App::Name and App::Version, each cleaned by `component`.
// Never fails; at most 167 bytes of UTF-8.
std::string Filename(const App& app);

// Turns any text (invalid UTF-8 included) into one piece of a Windows file name of at most
// `limit` bytes (one more when a reserved device name gets its "_"). Empty results become
// `fallback`, taken as it is.
std::string component(std::string_view text, std::string_view fallback, std::size_t limit);

}  // namespace core
