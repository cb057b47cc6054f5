#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <type_traits>

namespace core {
namespace {

std::string yesNo(bool value) { return value ? "Да" : "Нет"; }

template <class Number>
std::string decimal(Number value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Dates are seconds since 2001-01-01 UTC; shown as ISO 8601 in UTC.
std::string dateText(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return realText(seconds);
  const std::time_t unix = static_cast<std::time_t>(std::floor(seconds)) + 978307200;
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &unix);
#else
  gmtime_r(&unix, &parts);
#endif
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return buffer;
}

std::string listText(const plist::Array& items);
std::string dictText(const plist::Dict& dict);

std::string plistText(const plist::Value& value) {
  return std::visit(
      [](const auto& item) -> std::string {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, std::string>) return item;
        else if constexpr (std::is_same_v<T, bool>) return yesNo(item);
        else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) return decimal(item);
        else if constexpr (std::is_same_v<T, double>) return realText(item);
        else if constexpr (std::is_same_v<T, plist::Date>) return dateText(item.seconds);
        else if constexpr (std::is_same_v<T, plist::Uid>) return decimal(item.value);
        else if constexpr (std::is_same_v<T, plist::Data>) {
          std::string out = "[";
          for (std::size_t i = 0; i < item.size(); ++i) out += (i ? " " : "") + decimal(unsigned{item[i]});
          return out + "]";
        } else if constexpr (std::is_same_v<T, plist::Array>) return listText(item);
        else return dictText(item);
      },
      value.storage());
}

std::string listText(const plist::Array& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + plistText(items[i]);
  return out + "]";
}

std::string dictText(const plist::Dict& dict) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, item] : dict) {
    out += (first ? "" : " ") + key + ":" + plistText(item);
    first = false;
  }
  return out + "]";
}

template <class Json>
std::string jsonText(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->template get_ref<const std::string&>();
  if (value->is_boolean()) return yesNo(value->template get<bool>());
  if (value->is_number_unsigned()) return decimal(value->template get<std::uint64_t>());
  if (value->is_number_integer()) return decimal(value->template get<std::int64_t>());
  if (value->is_number_float()) return realText(value->template get<double>());
  return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string realText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buffer[64];
  // Shortest digits first, then fixed or exponent form by the decimal exponent.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string sci(buffer, end);
  const auto e = sci.find('e');
  const int exponent = std::stoi(sci.substr(e + 1));
  if (exponent < -4 || exponent >= 21) {
    // Two exponent digits at least, with its sign: 1e+21, 1.5e-07.
    std::string mantissa = sci.substr(0, e);
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2) digits = "0" + digits;
    return mantissa + "e" + (exponent < 0 ? "-" : "+") + digits;
  }
  const auto fixedEnd = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  return std::string(buffer, fixedEnd);
}

std::string Text(const plist::Value* value) { return value ? plistText(*value) : std::string(); }
std::string Text(const nlohmann::ordered_json* value) { return jsonText(value); }
std::string Text(const nlohmann::json* value) { return jsonText(value); }

}  // namespace core
