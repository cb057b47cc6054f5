/*
 * Turns property-list and JSON values into display text. Strings pass unchanged, booleans become
 * Да or Нет, integers go through to_chars, reals through realText, and plist dates through
 * dateText. PlistText walks plist containers recursively, writing bracketed, space-separated
 * forms, and stops adding once its byte limit is reached. JSON arrays and objects are dumped as
 * compact JSON instead.
 */
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <type_traits>

#include "core/utf8.h"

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
  // Beyond ±1e14 seconds the value is shown as a plain real instead of a date.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return realText(seconds);
  // floor rounds a negative fraction down, so -0.5 lands one second before the reference instant
  // rather than on it.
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

// Appends the text of values up to about `limit` bytes; once there, the rest is left out.
class PlistText {
 public:
  explicit PlistText(std::size_t limit) : limit_(limit) {}

  void value(const plist::Value& value) {
    if (full()) return;
    std::visit(
        [this](const auto& item) {
          using T = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<T, std::string>) add(item);
          else if constexpr (std::is_same_v<T, bool>) add(yesNo(item));
          else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) add(decimal(item));
          else if constexpr (std::is_same_v<T, double>) add(realText(item));
          else if constexpr (std::is_same_v<T, plist::Date>) add(dateText(item.seconds));
          else if constexpr (std::is_same_v<T, plist::Uid>) add(decimal(item.value));
          else if constexpr (std::is_same_v<T, plist::Data>) {
            add("[");
            for (std::size_t i = 0; i < item.size() && !full(); ++i) {
              if (i) add(" ");
              add(decimal(unsigned{item[i]}));
            }
            add("]");
          } else if constexpr (std::is_same_v<T, plist::Array>) {
            add("[");
            for (std::size_t i = 0; i < item.size() && !full(); ++i) {
              if (i) add(" ");
              this->value(item[i]);
            }
            add("]");
          } else {
            // Dictionaries print as map[key:value key:value], with keys in the map's iteration
            // order.
            add("map[");
            bool first = true;
            for (const auto& [key, member] : item) {
              if (full()) break;
              add(first ? "" : " ");
              add(key);
              add(":");
              this->value(member);
              first = false;
            }
            add("]");
          }
        },
        value.storage());
  }

  std::string take() && {
    // add can leave out_ up to four bytes past limit_; cutting here drops any character that
    // straddles the limit. Example: limit 5 and out "abcdЖ" (6 bytes) becomes "abcd".
    if (out_.size() > limit_) out_.resize(cutUtf8(out_, limit_).size());
    return std::move(out_);
  }

 private:
  // Once full, later brackets are dropped too, so a cut container's text ends without its closing
  // bracket.
  bool full() const { return out_.size() >= limit_; }
  void add(std::string_view text) {
    if (full()) return;
    // A few bytes past the limit keep the character there whole until take() cuts.
    const std::size_t room = limit_ - out_.size();
    out_.append(text.size() > room ? text.substr(0, room + 4) : text);
  }

  std::size_t limit_;
  std::string out_;
};

template <class Json>
std::string jsonText(const Json* value) {
  if (!value || value->is_null()) return {};
  // Strings come back unchanged, whereas the dump below would quote and escape them.
  if (value->is_string()) return value->template get_ref<const std::string&>();
  if (value->is_boolean()) return yesNo(value->template get<bool>());
  if (value->is_number_unsigned()) return decimal(value->template get<std::uint64_t>());
  if (value->is_number_integer()) return decimal(value->template get<std::int64_t>());
  if (value->is_number_float()) return realText(value->template get<double>());
  // Arrays and objects fall through to a compact dump; replace turns invalid UTF-8 into U+FFFD
  // instead of throwing.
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
  // Scientific to_chars writes the shortest round-trip mantissa: 1234.5 becomes 1.2345e+03, so
  // exponent is 3.
  const int exponent = std::stoi(sci.substr(e + 1));
  // 0.00001 has exponent -5 and gives 1e-05, while 0.0001 has exponent -4 and stays in fixed form.
  if (exponent < -4 || exponent >= 21) {
    // Two exponent digits at least, with its sign: 1e+21, 1.5e-07.
    std::string mantissa = sci.substr(0, e);
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2) digits = "0" + digits;
    return mantissa + "e" + (exponent < 0 ? "-" : "+") + digits;
  }
  // Fixed form with no precision also gives the shortest round-trip digits, so 1234.5 prints as
  // 1234.5.
  const auto fixedEnd = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  return std::string(buffer, fixedEnd);
}

// A limit of SIZE_MAX is never reached, so nothing is cut.
std::string Text(const plist::Value* value) { return Text(value, std::numeric_limits<std::size_t>::max()); }

std::string Text(const plist::Value* value, std::size_t limit) {
  if (!value) return {};
  PlistText text(limit);
  text.value(*value);
  return std::move(text).take();
}
std::string Text(const nlohmann::ordered_json* value) { return jsonText(value); }
std::string Text(const nlohmann::json* value) { return jsonText(value); }

}  // namespace core
