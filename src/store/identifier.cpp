#include "store/identifier.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace store {

bool usable(std::string_view identifier) {
  if (identifier.empty()) return false;
  std::uint64_t value = 0;
  const char* end = identifier.data() + identifier.size();
  // from_chars takes no sign and no space, so only digits can reach the end.
  const auto [stop, error] = std::from_chars(identifier.data(), end, value);
  return error == std::errc() && stop == end && value != 0;
}

std::optional<std::string> identifierText(const nlohmann::json& id) {
  if (id.is_string()) return id.get<std::string>();
  // Integers are taken exactly; the tool's numbers are store identifiers, which are whole.
  if (id.is_number_unsigned()) return std::to_string(id.get<std::uint64_t>());
  if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
  if (id.is_number_float()) {
    const double whole = std::trunc(id.get<double>());
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed);
    if (result.ec == std::errc()) return std::string(buffer, result.ptr);
  }
  return std::nullopt;
}

std::vector<std::string> appWords(const core::App& app) {
  if (usable(app.StoreID)) return {"--app-id", app.StoreID};
  return {"--bundle-identifier", app.ID};
}

}  // namespace store
