// Holds what a child process writes on one stream, up to a fixed amount.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

class LimitedBuffer {
 public:
  explicit LimitedBuffer(std::size_t limit) : limit_(limit) {}

  // Keeps as much of `bytes` as still fits and reports all of them as written: a talkative
  // child can neither exhaust memory nor ever see a failed write.
  std::size_t write(std::string_view bytes);

  const std::string& bytes() const { return held_; }
  std::string take() && { return std::move(held_); }

 private:
  std::size_t limit_;
  std::string held_;
};

}  // namespace core
