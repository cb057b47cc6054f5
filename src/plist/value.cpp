/*
 * Looks up dictionary members. A Value that holds no dictionary finds nothing and returns nullptr.
 */
#include "plist/value.h"

namespace plist {

const Value* find(const Dict& dict, std::string_view key) {
  const auto it = dict.find(key);
  return it == dict.end() ? nullptr : &it->second;
}

const Value* Value::find(std::string_view key) const {
  const Dict* dict = get<Dict>();
  return dict ? plist::find(*dict, key) : nullptr;
}

}  // namespace plist
