// Display text of a value read from the phone, a property list or the tool's JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "plist/value.h"

namespace core {

// No value gives empty text; a string is taken unchanged; a boolean gives "Да" or "Нет";
// integers are decimal; reals take their shortest round-trip form.
std::string Text(const plist::Value* value);
// The same, at most `limit` bytes long (cut where no character breaks). The text of a large
// array or byte string is never built past the limit.
std::string Text(const plist::Value* value, std::size_t limit);
std::string Text(const nlohmann::ordered_json* value);
std::string Text(const nlohmann::json* value);

// Shortest text that reads back as the same double; exponent form only for very large or
// very small magnitudes (below 1e-4 or from 1e21 up).
std::string realText(double value);

}  // namespace core
