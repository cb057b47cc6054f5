// Binary form "bplist00": a header, the objects, a table of their offsets and a 32-byte trailer.
// Containers refer to other objects by index, so one object may be referenced many times and a
// hostile file may form cycles. Cycles are refused, and since every reference is copied into its
// own value, the total amount materialised is charged against a budget that grows with the input
// up to the bound every reader shares.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plist/limits.h"
#include "plist/plist.h"
#include "plist/utf8.h"

namespace plist {
namespace {

using detail::kEntryCost;
using detail::kMaxDepth;
using detail::kValueCost;

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
// Input of n bytes may materialise 64 n units plus a fixed allowance. Honest files stay inside
// that: an array that repeats one reference costs sizeof(Value) per byte of reference, and
// records that share all their keys and values, as writers lay them out, cost under 50 per
// byte. Exponential blow-up through shared references has no room.
constexpr std::uint64_t kBudgetPerByte = 64;
constexpr std::uint64_t kBudgetSlack = 4 << 20;

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
  return value;
}

class BinaryReader {
 public:
  explicit BinaryReader(std::span<const std::uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

  Expected<Value> read() {
    Value value;
    if (!trailer() || !object(top_, value, 0)) return std::unexpected(Error{"binary property list: " + error_});
    return value;
  }

 private:
  bool fail(std::string what) {
    error_ = std::move(what);
    return false;
  }

  bool trailer() {
    if (size_ < kHeaderSize + kTrailerSize + 2 || std::memcmp(data_, "bplist00", kHeaderSize) != 0) {
      return fail("too short or no bplist00 header");
    }
    const std::uint8_t* t = data_ + size_ - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    const std::uint64_t count = bigEndian(t + 8, 8);
    top_ = bigEndian(t + 16, 8);
    tableOffset_ = bigEndian(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad offset or reference size");
    const std::uint64_t tableLimit = size_ - kTrailerSize;
    // Objects lie between the header and the table; the table ends where the trailer starts.
    if (tableOffset_ <= kHeaderSize || tableOffset_ > tableLimit) return fail("offset table outside the file");
    if (count == 0 || count > (tableLimit - tableOffset_) / offsetSize_) return fail("bad object count");
    if (top_ >= count) return fail("top object out of range");
    count_ = count;
    active_.assign(count, false);
    budget_ = detail::Budget(std::min(kBudgetSlack + kBudgetPerByte * size_, detail::kMostValueMemory));
    return true;
  }

  bool charge(std::uint64_t cost) {
    if (!budget_.charge(cost)) return fail("too much data for the size of the file");
    return true;
  }

  // Start of object `ref`'s bytes; every object must begin after the header and before the table.
  bool locate(std::uint64_t ref, std::uint64_t& offset) {
    if (ref >= count_) return fail("object reference out of range");
    offset = bigEndian(data_ + tableOffset_ + ref * offsetSize_, offsetSize_);
    if (offset < kHeaderSize || offset >= tableOffset_) return fail("object offset outside the object area");
    return true;
  }

  // Length of an object whose marker is at `pos`: the low nibble, or for 0xF an integer object
  // that follows. `pos` moves past the marker and the length.
  bool length(std::uint64_t& pos, std::uint64_t& length) {
    length = data_[pos] & 0x0F;
    ++pos;
    if (length != 0x0F) return true;
    if (pos >= tableOffset_) return fail("truncated length");
    const std::uint8_t marker = data_[pos];
    const std::size_t bytes = std::size_t{1} << (marker & 0x0F);
    if ((marker & 0xF0) != 0x10 || bytes > 8) return fail("bad length marker");
    if (tableOffset_ - pos - 1 < bytes) return fail("truncated length");
    length = bigEndian(data_ + pos + 1, bytes);
    if (bytes == 8 && length >> 63) return fail("negative length");
    pos += 1 + bytes;
    return true;
  }

  // Checks that `count` items of `unit` bytes fit between `pos` and the offset table.
  bool fits(std::uint64_t pos, std::uint64_t count, std::uint64_t unit) {
    if (count > (tableOffset_ - pos) / unit) return fail("object runs past the object area");
    return true;
  }

  bool integer(std::uint64_t pos, std::uint8_t marker, Value& out) {
    const std::size_t bytes = std::size_t{1} << (marker & 0x0F);
    if (bytes > 16) return fail("bad integer size");
    ++pos;
    if (!fits(pos, bytes, 1)) return false;
    const std::uint8_t* p = data_ + pos;
    if (bytes < 8) {
      out = static_cast<std::int64_t>(bigEndian(p, bytes));
    } else if (bytes == 8) {
      out = static_cast<std::int64_t>(bigEndian(p, 8));  // the eight-byte form is signed
    } else {
      // A signed 128-bit number; only values from -2^63 to 2^64-1 are kept.
      const std::uint64_t high = bigEndian(p, 8);
      const std::uint64_t low = bigEndian(p + 8, 8);
      if (high == 0) {
        out = low >> 63 ? Value(low) : Value(static_cast<std::int64_t>(low));
      } else if (high == ~std::uint64_t{0} && low >> 63) {
        out = static_cast<std::int64_t>(low);
      } else {
        return fail("integer out of range");
      }
    }
    return true;
  }

  bool real(std::uint64_t pos, std::uint8_t marker, Value& out) {
    const std::size_t bytes = std::size_t{1} << (marker & 0x0F);
    if (bytes != 4 && bytes != 8) return fail("bad real size");
    if (!fits(pos + 1, bytes, 1)) return false;
    const std::uint64_t bits = bigEndian(data_ + pos + 1, bytes);
    if (bytes == 4) {
      float value;
      const auto narrow = static_cast<std::uint32_t>(bits);
      std::memcpy(&value, &narrow, 4);
      out = static_cast<double>(value);
    } else {
      double value;
      std::memcpy(&value, &bits, 8);
      out = value;
    }
    return true;
  }

  // ASCII (0x5) or UTF-16BE (0x6) text; false with an error for anything else.
  bool string(std::uint64_t pos, std::string& out) {
    const std::uint8_t kind = data_[pos] >> 4;
    if (kind != 0x5 && kind != 0x6) return fail("dictionary key is not a string");
    std::uint64_t count;
    if (!length(pos, count)) return false;
    const std::uint64_t unit = kind == 0x5 ? 1 : 2;
    if (!fits(pos, count, unit) || !charge(kValueCost + count * unit)) return false;
    if (kind == 0x5) {
      // Other readers refuse such text too; letting it through would pass on invalid UTF-8.
      std::uint8_t any = 0;
      for (std::uint64_t i = 0; i < count; ++i) any |= data_[pos + i];
      if (any & 0x80) return fail("non-ASCII byte in ASCII text");
      out.assign(reinterpret_cast<const char*>(data_ + pos), count);
    } else {
      detail::appendUtf16Be(out, data_ + pos, count);
    }
    return true;
  }

  bool array(std::uint64_t pos, Value& out, int depth) {
    std::uint64_t count;
    // The slots are made at once, so they are paid for before they exist.
    if (!length(pos, count) || !fits(pos, count, refSize_) || !charge(count * kValueCost)) return false;
    out = Array{};
    Array& items = *out.get<Array>();
    items.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t ref = bigEndian(data_ + pos + i * refSize_, refSize_);
      if (!object(ref, items[i], depth + 1)) return false;
    }
    return true;
  }

  bool dict(std::uint64_t pos, Value& out, int depth) {
    std::uint64_t count;
    if (!length(pos, count)) return false;
    if (count > (std::uint64_t{1} << 62)) return fail("object runs past the object area");
    if (!fits(pos, 2 * count, refSize_)) return false;
    out = Dict{};
    Dict& members = *out.get<Dict>();
    const std::uint8_t* keys = data_ + pos;
    const std::uint8_t* values = keys + count * refSize_;
    std::string key;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t keyOffset;
      if (!locate(bigEndian(keys + i * refSize_, refSize_), keyOffset)) return false;
      key.clear();
      if (!charge(kEntryCost) || !string(keyOffset, key)) return false;
      // A repeated key keeps the later value. Writers that sort keys make the end the right hint.
      auto it = members.try_emplace(members.end(), std::move(key));
      if (!object(bigEndian(values + i * refSize_, refSize_), it->second, depth + 1)) return false;
    }
    return true;
  }

  bool object(std::uint64_t ref, Value& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    std::uint64_t pos;
    if (!locate(ref, pos)) return false;
    const std::uint8_t marker = data_[pos];
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          if (!charge(kValueCost)) return false;
          out = marker == 0x09;
          return true;
        }
        return fail("unsupported object kind");
      case 0x1:
        return charge(kValueCost) && integer(pos, marker, out);
      case 0x2:
        return charge(kValueCost) && real(pos, marker, out);
      case 0x3: {
        if (marker != 0x33) return fail("bad date");
        Value seconds;
        if (!charge(kValueCost) || !real(pos, 0x23, seconds)) return false;
        out = Date{*seconds.get<double>()};
        return true;
      }
      case 0x4: {
        std::uint64_t count;
        if (!length(pos, count) || !fits(pos, count, 1) || !charge(kValueCost + count)) return false;
        out = Data(data_ + pos, data_ + pos + count);
        return true;
      }
      case 0x5:
      case 0x6: {
        std::string text;
        if (!string(pos, text)) return false;
        out = std::move(text);
        return true;
      }
      case 0x8: {
        // Up to 16 bytes; the value must fit in 64 bits.
        const std::size_t bytes = (marker & 0x0F) + 1u;
        if (!charge(kValueCost) || !fits(pos + 1, bytes, 1)) return false;
        const std::uint8_t* p = data_ + pos + 1;
        if (bytes > 8 && bigEndian(p, bytes - 8) != 0) return fail("UID out of range");
        out = Uid{bigEndian(p + (bytes > 8 ? bytes - 8 : 0), bytes > 8 ? 8 : bytes)};
        return true;
      }
      case 0xA:
      case 0xC:  // a set reads as an array
      case 0xD: {
        // A container already being read further up refers to itself: a cycle.
        if (active_[ref]) return fail("reference cycle");
        if (!charge(kValueCost)) return false;
        active_[ref] = true;
        const bool done = (marker >> 4) == 0xD ? dict(pos, out, depth) : array(pos, out, depth);
        active_[ref] = false;
        return done;
      }
      default:
        return fail("unsupported object kind");
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offsetSize_ = 0, refSize_ = 0;
  std::uint64_t count_ = 0, top_ = 0, tableOffset_ = 0;
  detail::Budget budget_{0};
  std::vector<bool> active_;
  std::string error_;
};

}  // namespace

Expected<Value> parseBinary(std::span<const std::uint8_t> bytes) { return BinaryReader(bytes).read(); }

}  // namespace plist
