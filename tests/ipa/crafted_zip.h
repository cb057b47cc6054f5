// Writes ZIP archives byte by byte, for the cases an archive library will not produce: names
// with zero bytes, declared sizes unrelated to the data, symbolic-link attributes, ZIP64
// records, unknown compression methods and very many entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ipatest {

struct CraftedEntry {
  std::string name{};
  std::string data{};                       // stored as it is
  std::optional<std::uint64_t> size{};      // declared uncompressed size when not data.size()
  std::uint16_t method = 0;                 // 0 stores; others name methods nobody implements here
  std::uint8_t system = 0;                  // creator system: 0 MS-DOS, 3 Unix, 19 macOS
  std::uint32_t attributes = 0;             // external attributes
  bool zip64 = false;                       // sizes in ZIP64 extra fields (forced above 4 GiB)
  std::optional<std::uint32_t> crc{};       // a wrong checksum when set
};

// Local headers, data, central directory and end records. A ZIP64 end record and locator are
// written when asked or when the entry count needs them.
std::string craftZip(const std::vector<CraftedEntry>& entries, bool zip64End = false);

// The same archive as entries of one Info.plist and `count - 1` empty files, which is what
// the entry-count limit is about.
std::vector<CraftedEntry> manyEntries(std::size_t count, const std::string& infoPlist);

}  // namespace ipatest
