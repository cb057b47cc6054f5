/*
 * Encodes bytes as padded base64 text and decodes such text back, both driven by one 64-character
 * alphabet. The decoder looks each input byte up in a 256-entry table, built at compile time, that
 * maps alphabet characters to their six-bit values and marks white space, padding and every other
 * byte. Decoding takes whole quads on a fast path and falls back to one character at a time,
 * carrying partial groups between characters in local state.
 */
#include "plist/base64.h"

#include <array>
#include <cstdint>

namespace plist::detail {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The markers all lie above 63, so any table entry below 64 is an alphabet value.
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
  const std::size_t start = out.size();
  // Output rounds up to whole quads: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.resize(start + (data.size() + 2) / 3 * 4);
  char* o = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3, o += 4) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    o[0] = kAlphabet[n >> 18];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = kAlphabet[(n >> 6) & 63];
    o[3] = kAlphabet[n & 63];
  }
  // One leftover byte gives two characters and "==", two leftover bytes give three characters and
  // "=".
  if (const std::size_t rest = data.size() - i; rest > 0) {
    std::uint32_t n = std::uint32_t{data[i]} << 16;
    if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
    o[0] = kAlphabet[n >> 18];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    o[3] = '=';
  }
}

std::optional<Data> dataFromBase64(std::string_view text) {
  // Sized for the most the text can hold, filled through a pointer, cut to size at the end.
  Data out(text.size() / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  std::uint32_t bits = 0;
  unsigned pending = 0;  // six-bit groups gathered towards the next three bytes
  unsigned padding = 0;
  while (p < end) {
    // Whole quads of the alphabet, the bulk of any real text, go four characters at a time.
    if (pending == 0 && padding == 0 && end - p >= 4) {
      const std::uint32_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
      // The OR stays under 64 only when no entry is a marker, so one test sends any quad with
      // space, padding or a bad byte to the slow path.
      if ((a | b | c | d) < 64) {
        const std::uint32_t n = a << 18 | b << 12 | c << 6 | d;
        o[0] = static_cast<std::uint8_t>(n >> 16);
        o[1] = static_cast<std::uint8_t>(n >> 8);
        o[2] = static_cast<std::uint8_t>(n);
        o += 3;
        p += 4;
        continue;
      }
    }
    const std::uint8_t code = kTable[*p++];
    if (code == kSpace) continue;
    if (code == kInvalid) return std::nullopt;
    if (code == kPad) {
      ++padding;
      continue;
    }
    // A data character after padding has started is refused.
    if (padding) return std::nullopt;
    bits = (bits << 6) | code;
    if (++pending == 4) {
      o[0] = static_cast<std::uint8_t>(bits >> 16);
      o[1] = static_cast<std::uint8_t>(bits >> 8);
      o[2] = static_cast<std::uint8_t>(bits);
      o += 3;
      bits = 0;
      pending = 0;
    }
  }
  // Two groups make one byte, three make two; padding, when present, must fill the quad.
  if (pending == 1 || (padding && pending + padding != 4) || (!pending && padding)) return std::nullopt;
  // Two groups hold 12 bits, and the byte is the top 8 (shift 4); three groups hold 18 bits,
  // giving bits >> 10 and then bits >> 2, with the leftover low bits dropped.
  if (pending >= 2) *o++ = static_cast<std::uint8_t>(bits >> (pending == 2 ? 4 : 10));
  if (pending == 3) *o++ = static_cast<std::uint8_t>(bits >> 2);
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace plist::detail
