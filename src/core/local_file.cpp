#include "core/local_file.h"

#include <exception>
#include <limits>

#include "platform/platform.h"

namespace core {

bool LocalFile::open(std::string_view utf8Path) {
  try {
    if (!file_.open(platform::pathFromUtf8(utf8Path), std::ios::in | std::ios::binary)) return false;
  } catch (const std::exception&) {
    return false;  // a path that does not convert to the system's form names no file
  }
  const auto end = file_.pubseekoff(0, std::ios::end, std::ios::in);
  if (end == std::streampos(-1)) return false;
  size_ = static_cast<std::uint64_t>(std::streamoff(end));
  position_ = size_;
  return true;
}

std::size_t LocalFile::read(std::uint64_t offset, char* into, std::size_t count) {
  if (offset >= size_) return 0;
  if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
  // A seek empties the stream's buffer, so sequential reads skip it.
  if (offset != position_) {
    if (offset > std::uint64_t(std::numeric_limits<std::streamoff>::max())) return 0;
    position_ = size_ + 1;  // unknown until the seek succeeds; no read starts there
    if (file_.pubseekpos(std::streamoff(offset), std::ios::in) == std::streampos(-1)) return 0;
    position_ = offset;
  }
  std::size_t done = 0;
  try {
    while (done < count) {
      const auto got = file_.sgetn(into + done, std::streamsize(count - done));
      if (got <= 0) break;
      done += std::size_t(got);
    }
  } catch (const std::exception&) {
    // The standard library reports a failed read (a folder, a bad disk) by throwing.
  }
  // After a short read the stream's position is not known for sure.
  position_ = done == count ? position_ + done : size_ + 1;
  return done;
}

}  // namespace core
