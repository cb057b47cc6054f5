// A small reader of a ZIP archive's central directory. It gives what the archive library hides
// or changes: the names' true bytes (the library turns a zero byte into a space), the 64-bit
// declared sizes, the creator system and the external attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/local_file.h"

namespace core::zip {

struct Entry {
  std::string name;  // bytes as stored
  std::uint64_t size = 0;  // declared uncompressed size, from the ZIP64 field when the archive has one
  std::uint64_t compressedSize = 0;
  std::uint32_t crc = 0;
  std::uint8_t system = 0;  // creator system: high byte of "version made by"
  std::uint32_t externalAttributes = 0;
};

struct Directory {
  std::uint64_t count = 0;     // entries the directory lists
  std::vector<Entry> entries;  // every one of them, in order; none when count is above the cap
};

// Finds the end-of-central-directory record (and the ZIP64 locator and record when present),
// then reads every entry record. Entries are kept only when there are at most `keepAtMost`;
// more are still checked but not stored, so memory stays bounded. Nothing when the bytes do
// not form a central directory.
std::optional<Directory> readDirectory(LocalFile& file, std::uint64_t keepAtMost);

}  // namespace core::zip
