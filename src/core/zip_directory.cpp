#include "core/zip_directory.h"

#include <algorithm>
#include <string_view>

#include "core/bytes.h"

namespace core::zip {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocatorSignature = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kZip64Tag = 0x0001;
constexpr std::uint32_t kSaturated = 0xFFFFFFFF;
constexpr std::size_t kChunk = 256 * 1024;

std::uint16_t le16(const char* bytes) { return std::uint16_t(readLittleEndian(bytes, 2)); }
std::uint32_t le32(const char* bytes) { return std::uint32_t(readLittleEndian(bytes, 4)); }
std::uint64_t le64(const char* bytes) { return readLittleEndian(bytes, 8); }

bool readExact(LocalFile& file, std::uint64_t offset, std::string& into, std::size_t count) {
  into.resize(count);
  return file.read(offset, into.data(), count) == count;
}

struct Location {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// Position of the last end record whose comment fits inside the file, searching back from the
// end as readers do; its 22 bytes go to `record`.
std::optional<std::uint64_t> findEnd(LocalFile& file, std::string& record) {
  const std::uint64_t fileSize = file.size();
  if (fileSize < kEndSize) return std::nullopt;
  const std::size_t tailSize = std::size_t(std::min<std::uint64_t>(fileSize, kEndSize + kMaxComment));
  const std::uint64_t tailStart = fileSize - tailSize;
  std::string tail;
  if (!readExact(file, tailStart, tail, tailSize)) return std::nullopt;
  for (std::size_t at = tailSize - kEndSize + 1; at-- > 0;) {
    const char* candidate = tail.data() + at;
    if (le32(candidate) == kEndSignature && at + kEndSize + le16(candidate + 20) <= tailSize) {
      record.assign(candidate, kEndSize);
      return tailStart + at;
    }
  }
  return std::nullopt;
}

enum class Zip64 { Absent, Read, Broken };

// A ZIP64 locator right before the end record names the ZIP64 record, whose counts then stand
// in for the 16- and 32-bit ones; the directory must end before that record.
Zip64 readZip64(LocalFile& file, std::uint64_t endPosition, Location& where, std::uint64_t& limit) {
  std::string bytes;
  if (endPosition < kLocatorSize || !readExact(file, endPosition - kLocatorSize, bytes, kLocatorSize) ||
      le32(bytes.data()) != kLocatorSignature)
    return Zip64::Absent;
  const std::uint64_t record = le64(bytes.data() + 8);
  const std::uint64_t locator = endPosition - kLocatorSize;
  if (record > locator || locator - record < kEnd64Size) return Zip64::Broken;
  if (!readExact(file, record, bytes, kEnd64Size) || le32(bytes.data()) != kEnd64Signature) return Zip64::Broken;
  where = {le64(bytes.data() + 32), le64(bytes.data() + 40), le64(bytes.data() + 48)};
  limit = record;
  return Zip64::Read;
}

std::optional<Location> locate(LocalFile& file) {
  std::string end;
  const auto endPosition = findEnd(file, end);
  if (!endPosition) return std::nullopt;
  Location where{le16(end.data() + 10), le32(end.data() + 12), le32(end.data() + 16)};
  std::uint64_t limit = *endPosition;
  if (readZip64(file, *endPosition, where, limit) == Zip64::Broken) return std::nullopt;
  if (where.offset > limit || where.size > limit - where.offset) return std::nullopt;
  // Every entry record takes at least its fixed part, which bounds an absurd count.
  if (where.count > where.size / kEntrySize) return std::nullopt;
  return where;
}

// Reads through the directory in large chunks instead of a file call per record.
class Cursor {
 public:
  Cursor(LocalFile& file, std::uint64_t offset, std::uint64_t length) : file_(file), next_(offset), left_(length) {}

  // The next `count` bytes, valid until the following call; nothing past the directory's end.
  std::optional<std::string_view> take(std::size_t count) {
    const std::size_t have = buffer_.size() - begin_;
    if (have < count) {
      if (count - have > left_) return std::nullopt;
      buffer_.erase(0, begin_);
      begin_ = 0;
      const std::size_t want = std::size_t(std::min<std::uint64_t>(std::max(count - have, kChunk), left_));
      const std::size_t old = buffer_.size();
      buffer_.resize(old + want);
      if (file_.read(next_, buffer_.data() + old, want) != want) return std::nullopt;
      next_ += want;
      left_ -= want;
    }
    const std::string_view view = std::string_view(buffer_).substr(begin_, count);
    begin_ += count;
    return view;
  }

 private:
  LocalFile& file_;
  std::uint64_t next_;
  std::uint64_t left_;
  std::string buffer_;
  std::size_t begin_ = 0;
};

// The ZIP64 extra field holds, in this order, only the sizes whose 32-bit fields are saturated.
// Without one, a saturated 32-bit size is taken as it stands.
bool applyZip64(std::string_view extra, std::uint32_t size, std::uint32_t compressedSize, Entry& entry) {
  entry.size = size;
  entry.compressedSize = compressedSize;
  if (size != kSaturated && compressedSize != kSaturated) return true;
  while (extra.size() >= 4) {
    const std::uint16_t tag = le16(extra.data());
    const std::uint16_t length = le16(extra.data() + 2);
    extra.remove_prefix(4);
    if (length > extra.size()) break;
    if (tag == kZip64Tag) {
      std::string_view field = extra.substr(0, length);
      for (auto [saturated, target] : {std::pair{size == kSaturated, &entry.size},
                                       std::pair{compressedSize == kSaturated, &entry.compressedSize}}) {
        if (!saturated) continue;
        if (field.size() < 8) return false;
        *target = le64(field.data());
        field.remove_prefix(8);
      }
      return true;
    }
    extra.remove_prefix(length);
  }
  return true;
}

std::optional<Entry> readEntry(Cursor& cursor) {
  const auto fixed = cursor.take(kEntrySize);
  if (!fixed || le32(fixed->data()) != kEntrySignature) return std::nullopt;
  const char* record = fixed->data();
  Entry entry;
  entry.system = std::uint8_t(le16(record + 4) >> 8);
  entry.crc = le32(record + 16);
  const std::uint32_t compressedSize = le32(record + 20);
  const std::uint32_t size = le32(record + 24);
  const std::size_t nameLength = le16(record + 28);
  const std::size_t extraLength = le16(record + 30);
  const std::size_t commentLength = le16(record + 32);
  entry.externalAttributes = le32(record + 38);
  // `record` is not valid past this point.
  const auto variable = cursor.take(nameLength + extraLength + commentLength);
  if (!variable) return std::nullopt;
  entry.name.assign(variable->substr(0, nameLength));
  if (!applyZip64(variable->substr(nameLength, extraLength), size, compressedSize, entry)) return std::nullopt;
  return entry;
}

}  // namespace

std::optional<Directory> readDirectory(LocalFile& file, std::uint64_t keepAtMost) {
  const auto where = locate(file);
  if (!where) return std::nullopt;
  Directory directory;
  directory.count = where->count;
  const bool keep = directory.count <= keepAtMost;
  if (keep) directory.entries.reserve(std::size_t(directory.count));
  Cursor cursor(file, where->offset, where->size);
  for (std::uint64_t i = 0; i < directory.count; ++i) {
    auto entry = readEntry(cursor);
    if (!entry) return std::nullopt;
    if (keep) directory.entries.push_back(std::move(*entry));
  }
  return directory;
}

}  // namespace core::zip
