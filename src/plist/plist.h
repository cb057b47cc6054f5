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

// XML form: the standard declaration and document type each on a line of their own, then
// <plist version="1.0">, the value with no indentation or line breaks, "</plist>" and one final
// line feed (as Apple's and Python's writers end). Empty containers are written <dict/> and
// <array/>, infinities "+infinity"/"-infinity", dates in whole seconds, a Uid as the
// {"CF$UID": n} dictionary. Text that is not valid UTF-8, or holds control characters XML cannot
// carry, is written with U+FFFD in their place so the document always stays well-formed.
std::string toXml(const Value& value);

}  // namespace plist
