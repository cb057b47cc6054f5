#include "plist/base64.h"

#include <array>
#include <cstdint>

namespace plist::detail {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum : std::uint8_t { kInvalid = 0xFF, kSpace = 0xFE, kPad = 0xFD };

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  for (const char c : {' ', '\t', '\r', '\n'}) table[static_cast<unsigned char>(c)] = kSpace;
  table['='] = kPad;
  return table;
}

constexpr auto kTable = makeTable();

}  // namespace

void appendBase64(std::string& out, const Data& data) {
  out.reserve(out.size() + (data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    const char quad[] = {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], kAlphabet[n & 63]};
    out.append(quad, 4);
  }
  if (const std::size_t rest = data.size() - i; rest > 0) {
    std::uint32_t n = std::uint32_t{data[i]} << 16;
    if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
    const char quad[] = {kAlphabet[n >> 18], kAlphabet[(n >> 12) & 63], rest == 2 ? kAlphabet[(n >> 6) & 63] : '=',
                         '='};
    out.append(quad, 4);
  }
}

std::optional<Data> dataFromBase64(std::string_view text) {
  Data out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  unsigned pending = 0;  // six-bit groups gathered towards the next three bytes
  unsigned padding = 0;
  for (const char c : text) {
    const std::uint8_t code = kTable[static_cast<unsigned char>(c)];
    if (code == kSpace) continue;
    if (code == kInvalid) return std::nullopt;
    if (code == kPad) {
      ++padding;
      continue;
    }
    if (padding) return std::nullopt;
    bits = (bits << 6) | code;
    if (++pending == 4) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      pending = 0;
    }
  }
  // Two groups make one byte, three make two; padding, when present, must fill the quad.
  if (pending == 1 || (padding && pending + padding != 4) || (!pending && padding)) return std::nullopt;
  if (pending >= 2) out.push_back(static_cast<std::uint8_t>(bits >> (pending == 2 ? 4 : 10)));
  if (pending == 3) out.push_back(static_cast<std::uint8_t>(bits >> 2));
  return out;
}

}  // namespace plist::detail
