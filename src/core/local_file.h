// A local file opened for reading at any offset, by a UTF-8 path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace core {

class LocalFile {
 public:
  // The path goes through platform::pathFromUtf8, so Cyrillic folders work on Windows too.
  bool open(std::string_view utf8Path);
  std::uint64_t size() const { return size_; }
  // Reads up to `count` bytes at `offset`; returns how many arrived (fewer only at the end of
  // the file or on a read failure).
  std::size_t read(std::uint64_t offset, char* into, std::size_t count);

 private:
  std::filebuf file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;  // where the next read starts without a seek
};

}  // namespace core
