// Property-list readers (XML, binary "bplist00", old OpenStep text) and the XML writer.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "plist/value.h"

namespace plist {

struct Error {
  std::string message;
};

template <class T>
using Expected = std::expected<T, Error>;

// Reads a property list in whichever of the three forms the bytes hold. Any input, however
// large or hostile, yields a value or an error: nesting depth, object counts and offsets are
// bounded and reference cycles are refused.
Expected<Value> parse(std::span<const std::uint8_t> bytes);
Expected<Value> parse(std::string_view bytes);

// The three readers on their own.
Expected<Value> parseXml(std::string_view bytes);
Expected<Value> parseBinary(std::span<const std::uint8_t> bytes);
Expected<Value> parseText(std::string_view bytes);

// XML form with the standard declaration and document type, UTF-8, no indentation.
std::string toXml(const Value& value);

}  // namespace plist
