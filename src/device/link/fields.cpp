/*
 * Reads typed members out of decoded plist dictionaries and decodes message bodies into
 * dictionaries. Each reader looks the key up with plist::find and takes the value only when it
 * holds the wanted type; otherwise it returns its empty result. The pointer readers return
 * pointers into the dictionary, which are valid only while it lives.
 */
#include "device/link/fields.h"

#include <limits>

#include "plist/plist.h"

namespace device {

std::string textField(const plist::Dict& dict, std::string_view key) {
  const plist::Value* value = plist::find(dict, key);
  const std::string* text = value ? value->get<std::string>() : nullptr;
  return text ? *text : std::string();
}

// Accepts either integer kind the value may hold. An unsigned value above the signed maximum, such
// as 2^63, gives nothing rather than a negative number.
std::optional<std::int64_t> integerField(const plist::Dict& dict, std::string_view key) {
  const plist::Value* value = plist::find(dict, key);
  if (!value) return std::nullopt;
  if (const auto* number = value->get<std::int64_t>()) return *number;
  if (const auto* number = value->get<std::uint64_t>();
      number && *number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(*number);
  return std::nullopt;
}

// Example with a limit of 100: 42 gives 42, while -1, 150 and a missing key all give 0. A real
// zero therefore cannot be told apart from an absent member.
std::uint64_t unsignedField(const plist::Dict& dict, std::string_view key, std::uint64_t limit) {
  const plist::Value* value = plist::find(dict, key);
  if (!value) return 0;
  if (const auto* number = value->get<std::int64_t>(); number && *number >= 0 && static_cast<std::uint64_t>(*number) <= limit)
    return static_cast<std::uint64_t>(*number);
  if (const auto* number = value->get<std::uint64_t>(); number && *number <= limit) return *number;
  return 0;
}

// Only a present boolean true yields true; any other kind, even a non-zero integer, yields false.
bool boolField(const plist::Dict& dict, std::string_view key) {
  const plist::Value* value = plist::find(dict, key);
  const bool* flag = value ? value->get<bool>() : nullptr;
  return flag && *flag;
}

const plist::Data* dataField(const plist::Dict& dict, std::string_view key) {
  const plist::Value* value = plist::find(dict, key);
  return value ? value->get<plist::Data>() : nullptr;
}

const plist::Dict* dictField(const plist::Dict& dict, std::string_view key) {
  const plist::Value* value = plist::find(dict, key);
  return value ? value->get<plist::Dict>() : nullptr;
}

namespace {

std::optional<plist::Dict> dictOf(plist::Expected<plist::Value> value) {
  if (!value) return std::nullopt;
  plist::Dict* dict = value->get<plist::Dict>();
  if (!dict) return std::nullopt;
  // The parsed value is owned here, so its dictionary is moved out rather than copied.
  return std::move(*dict);
}

}  // namespace

std::optional<plist::Dict> decodeDict(std::span<const std::uint8_t> body) { return dictOf(plist::parse(body)); }

std::optional<plist::Dict> decodeDict(std::span<const std::uint8_t> body, const plist::Selection& keep) {
  return dictOf(plist::parseSelected(body, keep));
}

// Views the bytes as text without copying, so the view is valid only while `data` lives. The bytes
// are not checked for UTF-8 or embedded zeros.
std::string_view textOf(const plist::Data& data) {
  return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace device
