/*
 * Builds a ZIP archive in memory from entry descriptions. Each entry's local header and raw data
 * go into one buffer while its central-directory record collects in a second, and the directory is
 * appended after all data. An optional ZIP64 end record with locator and the classic end record
 * follow. Sizes, checksums, methods and attributes are written as the entry declares them, so the
 * archive may disagree with its own data.
 */
#include "crafted_zip.h"

#include <zlib.h>

#include <cstdio>
#include <string_view>

namespace ipatest {
namespace {

// A 32-bit size field holding this value defers to the ZIP64 extra field, so sizes at or above it
// force ZIP64.
constexpr std::uint32_t kSaturated = 0xFFFFFFFF;

// Little-endian fields appended in order.
struct Bytes {
  std::string out;
  // Writes the low width bytes, least significant first, and drops higher bits: u16(0x12345) gives
  // 0x45 then 0x23.
  Bytes& field(std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += char(value >> (8 * i) & 0xFF);
    return *this;
  }
  Bytes& u16(std::uint64_t value) { return field(value, 2); }
  Bytes& u32(std::uint64_t value) { return field(value, 4); }
  Bytes& u64(std::uint64_t value) { return field(value, 8); }
  Bytes& raw(std::string_view bytes) {
    out += bytes;
    return *this;
  }
};

std::uint32_t checksum(const std::string& data) {
  return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

}  // namespace

std::string craftZip(const std::vector<CraftedEntry>& entries, bool zip64End) {
  Bytes file, directory;
  for (const CraftedEntry& entry : entries) {
    const std::uint64_t size = entry.size.value_or(entry.data.size());
    const std::uint64_t compressed = entry.data.size();
    const bool zip64 = entry.zip64 || size >= kSaturated;
    const std::uint32_t crc = entry.crc.value_or(checksum(entry.data));
    const std::uint16_t needed = zip64 ? 45 : 20;
    // ZIP64 extra block: id 1, a 16-byte payload, then the uncompressed size before the compressed
    // one.
    const std::string extra = zip64 ? Bytes().u16(1).u16(16).u64(size).u64(compressed).out : std::string();
    // Taken before the header is written, so the directory record points at the header's first
    // byte.
    const std::uint64_t offset = file.out.size();

    file.u32(0x04034b50).u16(needed).u16(0).u16(entry.method).u16(0).u16(0x21).u32(crc);
    file.u32(zip64 ? kSaturated : compressed).u32(zip64 ? kSaturated : size);
    file.u16(entry.name.size()).u16(extra.size()).raw(entry.name).raw(extra).raw(entry.data);

    // Creator system in the high byte, version needed in the low byte: system 3 with needed 20
    // gives 0x0314.
    directory.u32(0x02014b50).u16(std::uint16_t(entry.system) << 8 | needed).u16(needed).u16(0).u16(entry.method);
    directory.u16(0).u16(0x21).u32(crc).u32(zip64 ? kSaturated : compressed).u32(zip64 ? kSaturated : size);
    directory.u16(entry.name.size()).u16(extra.size()).u16(0).u16(0).u16(0).u32(entry.attributes).u32(offset);
    directory.raw(entry.name).raw(extra);
  }
  const std::uint64_t directoryOffset = file.out.size();
  const std::uint64_t directorySize = directory.out.size();
  file.raw(directory.out);
  const std::uint64_t count = entries.size();
  if (zip64End || count >= 0xFFFF) {
    const std::uint64_t record = file.out.size();
    // 44 is the record's length after its signature and length field: 2+2+4+4+8+8+8+8.
    file.u32(0x06064b50).u64(44).u16(45).u16(45).u32(0).u32(0);
    file.u64(count).u64(count).u64(directorySize).u64(directoryOffset);
    file.u32(0x07064b50).u32(0).u64(record).u32(1);
  }
  // The 16-bit counts saturate, so 100001 entries are written as 0xFFFF and the real count stays
  // in the ZIP64 record.
  const std::uint64_t shortCount = count < 0xFFFF ? count : 0xFFFF;
  file.u32(0x06054b50).u16(0).u16(0).u16(shortCount).u16(shortCount);
  file.u32(directorySize).u32(directoryOffset).u16(0);
  return file.out;
}

std::vector<CraftedEntry> manyEntries(std::size_t count, const std::string& infoPlist) {
  std::vector<CraftedEntry> entries;
  entries.reserve(count);
  entries.push_back({.name = "Payload/Many.app/Info.plist", .data = infoPlist});
  char name[48];
  for (std::size_t i = 1; i < count; ++i) {
    std::snprintf(name, sizeof name, "Payload/Many.app/f%06zu", i);
    entries.push_back({.name = name});
  }
  return entries;
}

}  // namespace ipatest
