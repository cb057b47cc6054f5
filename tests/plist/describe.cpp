/*
 * Turns a plist value into one line of text that names its kind and its exact content, so two
 * values describe alike only when kind and bits agree. Scalars get a letter prefix; strings, keys
 * and data become lowercase hex, reals their IEEE bits, and arrays and dictionaries recurse member
 * by member in their own iteration order.
 */
#include "describe.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Two lowercase digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff", and an empty range
// gives "".
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string hexText(const std::string& text) {
  return hex(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string realBits(double value) {
  // Every NaN describes alike, whatever its sign or payload.
  if (std::isnan(value)) return "nan";
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  unsigned char bytes[8];
  // Bytes go most significant first, so the text does not depend on host byte order: 1.0 gives
  // "3ff0000000000000", and -0.0 differs from 0.0 in its first digit.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  return hex(bytes, 8);
}

}  // namespace

std::string describe(const plist::Value& value) {
  return std::visit(
      [](const auto& item) -> std::string {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, bool>) {
          return item ? "b:1" : "b:0";
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
          return "i:" + std::to_string(item);
        } else if constexpr (std::is_same_v<T, double>) {
          return "r:" + realBits(item);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "s:" + hexText(item);
        } else if constexpr (std::is_same_v<T, plist::Data>) {
          return "x:" + hex(item.data(), item.size());
        } else if constexpr (std::is_same_v<T, plist::Date>) {
          char buffer[64];
          std::snprintf(buffer, sizeof buffer, "d:%.3f", item.seconds);
          return buffer;
        } else if constexpr (std::is_same_v<T, plist::Uid>) {
          return "u:" + std::to_string(item.value);
        } else if constexpr (std::is_same_v<T, plist::Array>) {
          std::string out = "[";
          for (std::size_t i = 0; i < item.size(); ++i) out += (i ? "," : "") + describe(item[i]);
          return out + "]";
        } else {
          std::string out = "{";
          bool first = true;
          for (const auto& [key, member] : item) {
            out += (first ? "s:" : ",s:") + hexText(key) + "=" + describe(member);
            first = false;
          }
          return out + "}";
        }
      },
      value.storage());
}
