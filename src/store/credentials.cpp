/*
 * Builds the JSON sign-in record in two passes over the same walk. A Writer with no target only
 * adds up piece lengths, then a second Writer copies the same pieces into a string already made at
 * that length. Both passes see identical input, so the fill lands exactly in the buffer and the
 * string never grows.
 */
#include "store/credentials.h"

#include <array>
#include <cstdio>

#include "core/utf8.h"

namespace store {
namespace {

// The same walk first measures the record (no target) and then fills it.
struct Writer {
  char* target = nullptr;
  std::size_t length = 0;

  void put(std::string_view piece) {
    // Each piece goes at the current length, so the target must hold at least the measured total.
    if (target) piece.copy(target + length, piece.size());
    length += piece.size();
  }
};

void quoted(Writer& writer, std::string_view text) {
  writer.put("\"");
  std::size_t at = 0;
  while (at < text.size()) {
    const auto point = core::decodeUtf8(text, at);
    if (!point) {
      // A byte that does not start valid UTF-8 becomes the six-character escape and the walk moves
      // on by one byte, so each bad byte gives one U+FFFD.
      writer.put("\\ufffd");
      ++at;
      continue;
    }
    const std::string_view raw = text.substr(at, point->length);
    at += point->length;
    switch (point->value) {
      case '"': writer.put("\\\""); break;
      case '\\': writer.put("\\\\"); break;
      case '\b': writer.put("\\b"); break;
      case '\f': writer.put("\\f"); break;
      case '\n': writer.put("\\n"); break;
      case '\r': writer.put("\\r"); break;
      case '\t': writer.put("\\t"); break;
      default:
        if (point->value < 0x20) {
          std::array<char, 7> escape;
          std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(point->value));
          writer.put(std::string_view(escape.data(), 6));
        } else {
          // Everything else, including non-ASCII characters, is copied as its original bytes.
          writer.put(raw);
        }
    }
  }
  writer.put("\"");
}

void record(Writer& writer, const Credentials& credentials) {
  writer.put("{\"email\":");
  quoted(writer, credentials.Email);
  writer.put(",\"password\":");
  quoted(writer, credentials.Password);
  writer.put(",\"code\":");
  quoted(writer, credentials.Code);
  writer.put("}");
}

}  // namespace

std::string serialise(const Credentials& credentials) {
  Writer measure;
  record(measure, credentials);
  // Zero-filled at the final size, so the fill pass only overwrites and never reallocates.
  std::string bytes(measure.length, '\0');
  Writer fill{bytes.data()};
  record(fill, credentials);
  return bytes;
}

}  // namespace store
