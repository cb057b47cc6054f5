// Bounds shared by the readers.
#pragma once

#include <cstdint>

#include "plist/value.h"

namespace plist::detail {

// Deeper nesting than this is refused: no real property list comes near it, and it keeps the
// recursive readers far from the end of the stack.
inline constexpr int kMaxDepth = 512;

// What the values of one document may take in memory, estimated: a value costs its footprint
// plus its text or data, a dictionary entry its tree node and key on top. A document that
// would need more is refused, so no input of any form takes a reader far past this.
inline constexpr std::uint64_t kMostValueMemory = std::uint64_t{48} << 20;
inline constexpr std::uint64_t kValueCost = sizeof(Value);
inline constexpr std::uint64_t kEntryCost = 64;

class Budget {
 public:
  explicit Budget(std::uint64_t bytes = kMostValueMemory) : left_(bytes) {}
  // False, with nothing taken, once `cost` no longer fits.
  bool charge(std::uint64_t cost) {
    if (cost > left_) return false;
    left_ -= cost;
    return true;
  }

 private:
  std::uint64_t left_;
};

}  // namespace plist::detail
