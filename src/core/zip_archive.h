// The archive library's view of a ZIP file opened through a LocalFile, and the decompression
// of one entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/local_file.h"

namespace core::zip {

// What the library read from one central-directory record, to be compared with our own reader.
struct Facts {
  std::uint64_t size = 0;
  std::uint64_t compressedSize = 0;
  std::uint32_t crc = 0;
  std::uint8_t system = 0;
  std::uint32_t externalAttributes = 0;
  friend bool operator==(const Facts&, const Facts&) = default;
};

class Archive {
 public:
  // Read-only; the file must outlive the archive. Nothing when the library refuses the bytes.
  static std::optional<Archive> open(LocalFile& file);

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  std::uint64_t count() const;
  std::optional<Facts> facts(std::uint64_t index) const;

  // Decompresses entry `index`, stopping after `atMost` bytes whatever the entry claims.
  // Failures come back in the library's own words.
  Expected<std::string> read(std::uint64_t index, std::size_t atMost) const;

 private:
  struct State;
  explicit Archive(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace core::zip
