// Bounds shared by the readers.
#pragma once

namespace plist::detail {

// Deeper nesting than this is refused: no real property list comes near it, and it keeps the
// recursive readers far from the end of the stack.
inline constexpr int kMaxDepth = 512;

}  // namespace plist::detail
