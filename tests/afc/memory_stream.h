// A device::Stream over bytes in memory, for feeding the AFC answer reader exact inputs, and an
// upload source of given bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "device/link/afc.h"
#include "device/link/stream.h"

namespace afctest {

// Input is copied in at construction, and reads are all-or-nothing: a request longer than what
// remains fails without copying any bytes, which lets tests feed truncated answers exactly.
class MemoryStream final : public device::Stream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> input) : input_(input.begin(), input.end()) {}

  core::Status write(std::span<const std::uint8_t> bytes) override {
    // Everything written is appended to written, for tests to compare with the request bytes they
    // expect.
    written.insert(written.end(), bytes.begin(), bytes.end());
    return {};
  }
  core::Status read(std::span<std::uint8_t> bytes) override {
    if (input_.size() - position_ < bytes.size()) {
      // A failed read also consumes what was left, so unread() reports 0 afterwards.
      position_ = input_.size();
      return core::fail("end of stream");
    }
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(position_), bytes.size(), bytes.begin());
    position_ += bytes.size();
    return {};
  }
  // Deadlines and closing have no effect on bytes held in memory.
  void setDeadline(Clock::time_point) override {}
  void close() override {}

  std::size_t unread() const { return input_.size() - position_; }
  std::vector<std::uint8_t> written;

 private:
  std::vector<std::uint8_t> input_;
  std::size_t position_ = 0;
};

class BytesSource final : public device::afc::Source {
 public:
  explicit BytesSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  core::Expected<std::size_t> read(std::span<std::uint8_t> buffer) override {
    // Unlike MemoryStream, reads may be short: the last read returns the remainder, and each later
    // read returns 0.
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return count;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace afctest
