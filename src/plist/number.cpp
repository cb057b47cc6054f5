#include "plist/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace plist::detail {

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::optional<Value> integerFromText(std::string_view text) {
  text = trimSpace(text);
  bool negative = false;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // from_chars would take a sign of its own; only digits may follow here.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!negative) {
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Value(static_cast<std::int64_t>(magnitude));
    }
    return Value(magnitude);
  }
  constexpr std::uint64_t lowest = std::uint64_t{1} << 63;
  if (magnitude > lowest) return std::nullopt;
  return Value(static_cast<std::int64_t>(0 - magnitude));  // wraps to the exact negative value
}

namespace {

// For a decimal text that from_chars found out of range: true when it overflows, false when it
// underflows. The sign of the decimal exponent of its first significant digit tells them apart.
bool hugeMagnitude(std::string_view text) {
  std::int64_t position = 0;  // decimal exponent of the digit being read
  std::int64_t leading = 0;   // exponent of the first non-zero digit
  bool seenPoint = false, seenDigit = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      seenPoint = true;
      continue;
    }
    if (seenPoint) --position;
    if (!seenDigit && text[i] != '0') {
      seenDigit = true;
      leading = position;
    }
    if (!seenPoint && seenDigit) ++leading;
  }
  std::int64_t exponent = 0;
  if (i + 1 < text.size()) {
    const bool negative = text[i + 1] == '-';
    for (std::size_t j = i + 1; j < text.size(); ++j) {
      if (text[j] >= '0' && text[j] <= '9') {
        exponent = std::min<std::int64_t>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
      }
    }
    if (negative) exponent = -exponent;
  }
  return leading + exponent > 0;
}

}  // namespace

std::optional<double> realFromText(std::string_view text) {
  text = trimSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Out of range still gives a usable value, as other readers do: infinity or zero.
    value = hugeMagnitude(text) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

void appendReal(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
  } else if (std::isinf(value)) {
    out += value > 0 ? "+infinity" : "-infinity";
  } else {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
  }
}

}  // namespace plist::detail
