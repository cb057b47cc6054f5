// Hostile answers are mostly a small pattern repeated up to the size limit: "(a,a,…" in the old
// text form, "<a/><a/>…" in XML, one reference over and over in the binary form, millions of
// empty pieces in an AFC answer. Fuzzing such sizes directly would be slow, so a target reads
// its input as a recipe: four bytes of length (at most `limit`), one byte saying how much of
// the rest is a head written once, then the unit repeated after it until the length is reached.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzzing {

inline std::vector<std::uint8_t> amplify(std::span<const std::uint8_t> recipe, std::size_t limit) {
  if (recipe.size() < 6) return {recipe.begin(), recipe.end()};
  const std::size_t length =
      std::min<std::size_t>(limit, std::size_t{recipe[0]} << 24 | std::size_t{recipe[1]} << 16 |
                                       std::size_t{recipe[2]} << 8 | recipe[3]);
  const std::span<const std::uint8_t> rest = recipe.subspan(5);
  const std::size_t split = std::min<std::size_t>(recipe[4], rest.size() - 1);
  std::vector<std::uint8_t> out(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(split));
  const std::span<const std::uint8_t> unit = rest.subspan(split);
  out.reserve(std::max(length, out.size()));
  while (out.size() < length) {
    const std::size_t take = std::min(unit.size(), length - out.size());
    out.insert(out.end(), unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

}  // namespace fuzzing
