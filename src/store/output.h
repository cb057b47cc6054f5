// Reading the download tool's output: its JSON objects, and one safe line about a failure.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace store {

// The JSON objects in `output`, in order: the whole output when it is one object, otherwise
// each line (split at line feeds) that is one object. Other lines are skipped, and so is an
// object nested deeper than kMaxNesting, so that no later use of it can exhaust a stack.
std::vector<nlohmann::json> Objects(std::string_view output);

inline constexpr std::size_t kMaxNesting = 1000;

// The most bytes of one line that describes a failed run.
inline constexpr std::size_t kDescriptionLimit = 1600;

// The "error" texts of the output's objects joined with "; ", with addresses, account names
// and secrets replaced, white space collapsed, and at most 1600 bytes long; a fixed sentence
// when the tool gave no error text at all.
std::string Diagnostic(std::string_view output);

}  // namespace store
