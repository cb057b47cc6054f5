/*
 * Converts the three record types to and from ordered JSON objects under fixed lowercase keys.
 * Writing emits every field, empty ones included. Reading goes through readFields, which pairs
 * each key with the string field it fills.
 */
#include "core/records.h"

#include <initializer_list>
#include <utility>

namespace core {
namespace {

using Field = std::pair<const char*, std::string*>;

bool readFields(const json& value, std::initializer_list<Field> fields) {
  if (!value.is_object()) return false;
  for (const auto& [key, target] : fields) {
    const auto it = value.find(key);
    // A missing key leaves the target as it was, so a field keeps any value the caller set before.
    if (it == value.end()) continue;
    // Fields read before a failing key stay filled, so a false result can leave the record partly
    // updated.
    if (!it->is_string()) return false;
    *target = it->get<std::string>();
  }
  return true;
}

}  // namespace

json toJson(const Phone& phone) { return json{{"id", phone.ID}, {"name", phone.Name}, {"ios", phone.IOS}}; }

json toJson(const App& app) {
  return json{{"id", app.ID},
              {"name", app.Name},
              {"version", app.Version},
              {"storeID", app.StoreID},
              {"storeVersionID", app.StoreVersionID}};
}

json toJson(const Detail& detail) { return json{{"label", detail.Label}, {"value", detail.Value}}; }

bool fromJson(const json& value, Phone& phone) {
  return readFields(value, {{"id", &phone.ID}, {"name", &phone.Name}, {"ios", &phone.IOS}});
}

bool fromJson(const json& value, App& app) {
  return readFields(value, {{"id", &app.ID},
                            {"name", &app.Name},
                            {"version", &app.Version},
                            {"storeID", &app.StoreID},
                            {"storeVersionID", &app.StoreVersionID}});
}

bool fromJson(const json& value, Detail& detail) {
  return readFields(value, {{"label", &detail.Label}, {"value", &detail.Value}});
}

}  // namespace core
