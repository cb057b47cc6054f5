/*
 * Encodes code points as UTF-8, turns UTF-16 units into UTF-8 and checks text for well-formed
 * UTF-8. Utf16Decoder keeps a high surrogate in pending_ until the next unit arrives. Callers must
 * call finish before appending anything else, or that surrogate would end up after the other text.
 */
#include "plist/utf8.h"

#include <cstring>

namespace plist::detail {

void appendUtf8(std::string& out, char32_t c) {
  // Replacing these here means every byte sequence this function writes is well-formed UTF-8.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // For example, U+00E9 becomes 0xC3 0xA9.
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

void Utf16Decoder::unit(char16_t u) {
  if (pending_) {
    if (u >= 0xDC00 && u <= 0xDFFF) {
      // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      appendUtf8(out_, 0x10000 + ((char32_t{pending_} - 0xD800) << 10) + (char32_t{u} - 0xDC00));
      pending_ = 0;
      return;
    }
    // A high surrogate that is not followed by a low one becomes U+FFFD. `u` is then handled as a
    // fresh unit and may itself start a new pair.
    appendUtf8(out_, kReplacement);
    pending_ = 0;
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    pending_ = u;
  } else {
    appendUtf8(out_, u);  // a lone low surrogate turns into U+FFFD there
  }
}

void Utf16Decoder::finish() {
  if (pending_) appendUtf8(out_, kReplacement);
  pending_ = 0;
}

void appendUtf16Be(std::string& out, const std::uint8_t* bytes, std::size_t count) {
  out.reserve(out.size() + count);
  Utf16Decoder decoder(out);
  for (std::size_t i = 0; i < count; ++i) {
    // Reads 2 * count bytes, so the caller must supply that many.
    decoder.unit(static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
  }
  decoder.finish();
}

std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  if (text.empty()) return 0;
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  // C0 and C1 are excluded because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    // E0 followed by a byte below A0 would encode a value below U+0800.
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool validUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII, most of any real text, are checked eight bytes at a time.
    std::uint64_t word;
    if (i + 8 <= text.size()) {
      std::memcpy(&word, text.data() + i, 8);
      // The mask tests the top bit of all eight bytes. memcpy avoids any alignment requirement on
      // the text.
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    // Only the bytes at i and up to three after it are examined.
    const std::size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace plist::detail
