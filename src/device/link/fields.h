// Reading members of a decoded answer "as far as it goes": a missing member or one of another
// kind counts as absent (empty, zero or false).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plist/select.h"
#include "plist/value.h"

namespace device {

std::string textField(const plist::Dict& dict, std::string_view key);
std::optional<std::int64_t> integerField(const plist::Dict& dict, std::string_view key);
// An integer member that fits the range [0, limit]; zero otherwise.
std::uint64_t unsignedField(const plist::Dict& dict, std::string_view key, std::uint64_t limit);
bool boolField(const plist::Dict& dict, std::string_view key);
const plist::Data* dataField(const plist::Dict& dict, std::string_view key);
const plist::Dict* dictField(const plist::Dict& dict, std::string_view key);

// Decodes a message body; nothing when it is no property list or its top level no dictionary.
std::optional<plist::Dict> decodeDict(std::span<const std::uint8_t> body);
// The same, keeping only what `keep` selects.
std::optional<plist::Dict> decodeDict(std::span<const std::uint8_t> body, const plist::Selection& keep);

std::string_view textOf(const plist::Data& data);

}  // namespace device
