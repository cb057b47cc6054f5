#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace store {

// A store identifier (item or version) is usable when it is decimal digits only, fits in an
// unsigned 64-bit integer and is not zero.
bool usable(std::string_view identifier);

// The text a purchase entry's "id" gives: a string as it is, a number without its fraction
// in plain decimal digits; nothing for any other kind.
std::optional<std::string> identifierText(const nlohmann::json& id);

// The words that name an application to the tool: "--app-id" and its store identifier when
// that is usable, else "--bundle-identifier" and its bundle identifier.
std::vector<std::string> appWords(const core::App& app);

}  // namespace store
