/*
 * Narrows values to a Selection and reads documents so that only the selected parts are built.
 * parseSelected tries the plain-form reader first and, when it gives nothing, parses the whole
 * document and prunes the result.
 */
#include "plist/select.h"

namespace plist {

const Selection::Member* Selection::member(std::string_view name) const {
  for (const Member& candidate : members) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

// A dictionary becomes a new one holding only the named members it actually has, and names it
// lacks are skipped. An array keeps every item, each narrowed by `items`. Anything else comes back
// unchanged.
Value pruned(Value value, const Selection& keep) {
  if (Dict* dict = value.get<Dict>()) {
    Dict kept;
    for (const Selection::Member& member : keep.members) {
      const auto found = dict->find(member.name);
      if (found == dict->end()) continue;
      Value& slot = kept[std::string(member.name)];
      slot = member.keep ? pruned(std::move(found->second), *member.keep) : std::move(found->second);
    }
    return kept;
  }
  if (Array* array = value.get<Array>(); array && keep.items) {
    for (Value& item : *array) item = pruned(std::move(item), *keep.items);
  }
  return value;
}

Expected<Value> parseSelected(std::string_view bytes, const Selection& keep) {
  // The plain reader also gives nothing on invalid input, so parse words the error.
  if (auto plain = detail::readPlainXml(bytes, keep)) return std::move(*plain);
  auto whole = parse(bytes);
  if (!whole) return whole;
  return pruned(std::move(*whole), keep);
}

Expected<Value> parseSelected(std::span<const std::uint8_t> bytes, const Selection& keep) {
  return parseSelected(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), keep);
}

}  // namespace plist
