// What a device command delivers, and the one record the device command process prints (its
// JSON form at the process boundary).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/records.h"

namespace device {

// What a command delivers on success.
struct Payload {
  std::vector<core::Phone> Phones;     // "devices"
  std::vector<core::App> Apps;         // "apps"
  std::vector<core::Detail> Details;   // "info"
  friend bool operator==(const Payload&, const Payload&) = default;
};

// The record as it crosses the process boundary: the payload with "success" true, or the
// error's message with "success" false and no list.

struct Result {
  std::vector<core::Phone> Phones;
  std::vector<core::App> Apps;
  std::vector<core::Detail> Details;
  bool Success = false;
  std::string Error;
  friend bool operator==(const Result&, const Result&) = default;
};

Result fold(const core::Expected<Payload>& outcome);

// Compact JSON, keys phones, apps, details, success, error; empty lists and an empty error
// left out; "<", ">" and "&" escaped as \u003c, \u003e, \u0026; invalid UTF-8 replaced by
// U+FFFD; one line feed at the end.
std::string writeResult(const Result& result);

// One JSON value (white space around it allowed) that decodes as a Result; unknown keys are
// ignored and missing ones leave their fields empty. Nothing when it does not decode.
std::optional<Result> readResult(std::string_view text);

}  // namespace device
