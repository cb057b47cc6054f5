// Reading only the parts of a property list a caller uses. Long answers (an application list
// of thousands of entries, each with store metadata inside) then cost a reader neither the
// element tree of a general XML parser nor values that are thrown away at once.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "plist/plist.h"

namespace plist {

// The parts of a document to keep. Of a dictionary: the members named here, each narrowed by
// its own selection (nullptr keeps the member whole). Of an array: every item, narrowed by
// `items` (nullptr keeps the items whole). Any other value is kept as it is.
struct Selection {
  struct Member {
    std::string_view name;
    const Selection* keep = nullptr;
  };
  std::vector<Member> members;
  const Selection* items = nullptr;

  const Member* member(std::string_view name) const;
};

// `value` narrowed by `keep`.
Value pruned(Value value, const Selection& keep);

// Always the same as pruned(parse(bytes), keep): the same value, or an error where parse gives
// one. Documents in the plain XML form the phone's services write are read by a reader that
// builds only what is kept and checks the rest as the full reader does; any other input goes
// through the full reader.
Expected<Value> parseSelected(std::string_view bytes, const Selection& keep);
Expected<Value> parseSelected(std::span<const std::uint8_t> bytes, const Selection& keep);

namespace detail {
// The plain-form reader alone: nothing when the document is not in that form or is not valid
// (the full reader then decides and words the error).
std::optional<Value> readPlainXml(std::string_view bytes, const Selection& keep);
}  // namespace detail

}  // namespace plist
