// UTF-8 building blocks shared by the readers and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plist::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// Appends one code point; surrogates and values above U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// Turns UTF-16 code units into UTF-8, pairing surrogates; an unpaired surrogate becomes U+FFFD.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(std::string& out) : out_(out) {}
  void unit(char16_t unit);
  // Flushes a high surrogate still waiting for its partner.
  void finish();

 private:
  std::string& out_;
  char16_t pending_ = 0;
};

// Appends `count` big-endian UTF-16 code units read from `bytes`.
void appendUtf16Be(std::string& out, const std::uint8_t* bytes, std::size_t count);

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or 0 when the bytes
// there are no valid sequence (overlong forms, surrogates and values above U+10FFFF included).
std::size_t utf8SequenceLength(std::string_view text);

// True when all of `text` is well-formed UTF-8.
bool validUtf8(std::string_view text);

}  // namespace plist::detail
