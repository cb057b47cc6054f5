/*
 * Keeps at most kLimit bytes of one stream; later bytes are dropped but still counted as written.
 */
#include "store/limited_buffer.h"

#include <algorithm>

namespace store {

std::size_t limitedBuffer::Write(std::string_view bytes) {
  if (held_.size() < kLimit) held_.append(bytes.substr(0, std::min(bytes.size(), kLimit - held_.size())));
  return bytes.size();
}

}  // namespace store
