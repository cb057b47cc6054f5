// What a device command delivers, and the one record the device command process prints (its
// JSON form at the process boundary).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/records.h"
#include "plist/value.h"

namespace device {

// What a command delivers on success.
struct Payload {
  std::vector<core::Phone> Phones;     // "devices"
  std::vector<core::App> Apps;         // "apps"
  std::vector<core::Detail> Details;   // "info"
  friend bool operator==(const Payload&, const Payload&) = default;
};

// Longest text taken from the phone into a record (names, versions, values, its error texts).
inline constexpr std::size_t kLongestPhoneText = 256;

// Display text (core::Text) of a value the phone sent, cut to kLongestPhoneText bytes.
std::string phoneText(const plist::Value* value);
// The same, taking a text the value holds instead of copying it.
std::string phoneText(plist::Value&& value);

// The record as it crosses the process boundary: the payload with "success" true, or the
// error's message with "success" false and no list.
struct Result {
  std::vector<core::Phone> Phones;
  std::vector<core::App> Apps;
  std::vector<core::Detail> Details;
  bool Success = false;
  std::string Error;
  bool Unpaired = false;  // "unpaired": the error came from a phone this computer never paired
  friend bool operator==(const Result&, const Result&) = default;
};

Result fold(core::Expected<Payload>&& outcome);

// Compact JSON, keys phones, apps, details, success, error, unpaired; empty lists, an empty
// error and a false "unpaired" left out; "<", ">" and "&" escaped as \u003c, \u003e, \u0026; invalid UTF-8 replaced by
// U+FFFD; one line feed at the end.
std::string writeResult(const Result& result);

// The same line handed to `out` piece by piece (a long list is never held twice); returns its
// length.
std::size_t writeResult(const Result& result, const std::function<void(std::string_view)>& out);

// Cuts the texts the phone chose (names, versions, store numbers, values) shorter and shorter
// until the line of writeResult fits `limit` bytes, so one bad value cannot sink the whole
// record. Application IDs are never cut: the window acts on them.
void fit(Result& result, std::size_t limit);

// One JSON value (white space around it allowed) that decodes as a Result; unknown keys are
// ignored and missing ones leave their fields empty. Nothing when it does not decode.
std::optional<Result> readResult(std::string_view text);

}  // namespace device
