// Bytes as the wire formats and files lay them out: fixed-size integers in either byte order,
// and lower-case hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace core {

// The first `size` bytes (at most 8) as an unsigned integer, least significant byte first.
inline std::uint64_t readLittleEndian(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

// The first `size` bytes (at most 8) as an unsigned integer, most significant byte first.
inline std::uint64_t readBigEndian(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = value << 8 | p[i];
  return value;
}

// Writes the low `size` bytes of `value` at `out`, least significant first.
inline void writeLittleEndian(void* out, std::uint64_t value, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Writes the low `size` bytes of `value` at `out`, most significant first.
inline void writeBigEndian(void* out, std::uint64_t value, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
}

// Two lower-case hexadecimal digits per byte, high half first.
inline std::string hex(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

}  // namespace core
