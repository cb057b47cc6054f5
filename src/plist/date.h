// Dates in the XML form: ISO 8601 in UTC, "YYYY-MM-DDTHH:MM:SSZ".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plist/value.h"

namespace plist::detail {

// Reads the full form and the shortened ones other writers produce ("2024Z", "2024-05Z",
// "2024-05-06T07Z", ...); missing parts count from the start of their period.
std::optional<Date> dateFromText(std::string_view text);

// Whole seconds, rounded down; dates outside the years 1 to 9999 are written as those limits.
void appendDate(std::string& out, Date date);

}  // namespace plist::detail
