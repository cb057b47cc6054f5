// Holds what the download tool writes on one stream, up to a fixed amount.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace store {

class limitedBuffer {
 public:
  static constexpr std::size_t kLimit = 2097152;  // 2 MiB per stream and run

  // Keeps as much of `bytes` as still fits and reports all of them as written: a talkative
  // tool can neither exhaust memory nor ever see a failed write.
  std::size_t Write(std::string_view bytes);

  const std::string& bytes() const { return held_; }

 private:
  std::string held_;
};

}  // namespace store
