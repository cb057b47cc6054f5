/*
 * Appends only as much of each write as still fits under limit_, yet always reports the whole
 * write as taken.
 */
#include "core/limited_buffer.h"

#include <algorithm>

namespace core {

std::size_t LimitedBuffer::write(std::string_view bytes) {
  if (held_.size() < limit_) held_.append(bytes.substr(0, std::min(bytes.size(), limit_ - held_.size())));
  return bytes.size();
}

}  // namespace core
