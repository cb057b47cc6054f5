/*
 * Serializes a plist::Value into the binary property-list layout for the benchmark inputs. The
 * constructor counts objects to fix the reference width, then writes each object after its members
 * into one buffer, recording every object's start offset. finish appends the offset table and
 * trailer and moves the buffer out, so it is called once. A map from text to object index makes
 * each distinct string or key appear once.
 */
#include "binary_writer.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

void appendBigEndian(std::string& out, std::uint64_t value, unsigned size) {
  for (unsigned i = size; i-- > 0;) out += static_cast<char>(value >> (8 * i));
}

// The kind takes the high four bits and a length under 15 the low four. From 15 up, the low bits
// are all set and the length follows as an 8-byte integer, in the same form as the int64 values
// below.
void appendMarker(std::string& out, unsigned kind, std::uint64_t length) {
  if (length < 15) {
    out += static_cast<char>(kind << 4 | length);
  } else {
    out += static_cast<char>(kind << 4 | 0xF);
    out += '\x13';
    appendBigEndian(out, length, 8);
  }
}

// UTF-16 code units of well-formed UTF-8 text.
std::u16string utf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte picks the sequence length and its payload bits. For é (bytes C3 A9), length 2
    // gives 0xC3 & 0x1F = 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Code points above the 16-bit range become a surrogate pair: 0x1F600 gives 0xD83D, then
    // 0xDE00.
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += length;
  }
  return out;
}

class Writer {
 public:
  explicit Writer(const plist::Value& top) {
    count(top);
    // References are written inline as objects go out, so their width is fixed here from the
    // counted bound; 300 objects give 2 bytes.
    refSize_ = count_ < 256 ? 1 : count_ < 65536 ? 2 : 4;
    objects_ = "bplist00";
    top_ = add(top);
  }

  std::string finish() {
    const std::uint64_t table = objects_.size();
    const unsigned offsetSize = table < 256 ? 1 : table < 65536 ? 2 : table < (1u << 24) ? 3 : 4;
    for (const std::uint64_t offset : offsets_) appendBigEndian(objects_, offset, offsetSize);
    // The trailer is 32 bytes: six zero bytes, the offset width, the reference width, the object
    // count, the top object's index and the start of the offset table.
    objects_.append(6, '\0');
    objects_ += static_cast<char>(offsetSize);
    objects_ += static_cast<char>(refSize_);
    appendBigEndian(objects_, offsets_.size(), 8);
    appendBigEndian(objects_, top_, 8);
    appendBigEndian(objects_, table, 8);
    return std::move(objects_);
  }

 private:
  // An upper bound on the object count, which fixes the reference size before writing.
  void count(const plist::Value& value) {
    // The bound overcounts, because repeated texts and keys are counted at each occurrence but
    // written once.
    ++count_;
    if (const auto* items = value.get<plist::Array>()) {
      for (const auto& item : *items) count(item);
    } else if (const auto* members = value.get<plist::Dict>()) {
      for (const auto& [key, member] : *members) {
        ++count_;
        count(member);
      }
    }
  }

  std::uint64_t text(const std::string& text) {
    // The stored index is the one a new text receives, since its offset is pushed next. A repeat
    // returns the earlier index and writes nothing.
    const auto [it, added] = texts_.try_emplace(text, offsets_.size());
    if (added) {
      offsets_.push_back(objects_.size());
      const std::u16string wide = utf16(text);
      // Every non-ASCII character takes fewer UTF-16 units than UTF-8 bytes, so equal sizes mean
      // plain ASCII, written as is.
      if (wide.size() == text.size()) {
        appendMarker(objects_, 0x5, text.size());
        objects_ += text;
      } else {
        appendMarker(objects_, 0x6, wide.size());
        for (const char16_t unit : wide) appendBigEndian(objects_, unit, 2);
      }
    }
    return it->second;
  }

  // Writes the object and returns its index; containers are written after their members.
  std::uint64_t add(const plist::Value& value) {
    if (const auto* s = value.get<std::string>()) return text(*s);
    std::vector<std::uint64_t> refs;
    if (const auto* items = value.get<plist::Array>()) {
      for (const auto& item : *items) refs.push_back(add(item));
    } else if (const auto* members = value.get<plist::Dict>()) {
      // Dictionary references are all keys first, then all values, so the entry count is half the
      // references.
      for (const auto& [key, member] : *members) refs.push_back(text(key));
      for (const auto& [key, member] : *members) refs.push_back(add(member));
    }
    const std::uint64_t index = offsets_.size();
    offsets_.push_back(objects_.size());
    std::visit(
        [&](const auto& item) {
          using T = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<T, plist::Array>) {
            appendMarker(objects_, 0xA, refs.size());
          } else if constexpr (std::is_same_v<T, plist::Dict>) {
            appendMarker(objects_, 0xD, refs.size() / 2);
          } else if constexpr (std::is_same_v<T, plist::Data>) {
            appendMarker(objects_, 0x4, item.size());
            objects_.append(item.begin(), item.end());
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            objects_ += '\x13';
            appendBigEndian(objects_, static_cast<std::uint64_t>(item), 8);
          } else if constexpr (std::is_same_v<T, bool>) {
            objects_ += item ? '\x09' : '\x08';
          } else {
            static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, std::uint64_t> ||
                          std::is_same_v<T, double> || std::is_same_v<T, plist::Date> ||
                          std::is_same_v<T, plist::Uid>);
            objects_ += '\x08';  // kinds the benchmark inputs do not use
          }
        },
        value.storage());
    for (const std::uint64_t ref : refs) appendBigEndian(objects_, ref, refSize_);
    return index;
  }

  std::uint64_t count_ = 0;
  std::uint64_t top_ = 0;
  unsigned refSize_ = 1;
  std::string objects_;
  std::vector<std::uint64_t> offsets_;
  std::unordered_map<std::string, std::uint64_t> texts_;
};

}  // namespace

std::string toBinary(const plist::Value& value) { return Writer(value).finish(); }
