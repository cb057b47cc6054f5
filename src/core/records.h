// The shared records and their JSON keys.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace core {

// One iPhone. ID is the serial number the usbmux daemon reports for its USB entry.
struct Phone {
  std::string ID;
  std::string Name;
  std::string IOS;
  friend bool operator==(const Phone&, const Phone&) = default;
};

// One application.
struct App {
  std::string ID;    // bundle identifier
  std::string Name;  // as shown on the phone
  std::string Version;
  std::string StoreID;         // store item identifier, may be empty
  std::string StoreVersionID;  // store version identifier of the installed copy, may be empty
  friend bool operator==(const App&, const App&) = default;
};

// One line of device information.
struct Detail {
  std::string Label;
  std::string Value;
  friend bool operator==(const Detail&, const Detail&) = default;
};

using json = nlohmann::ordered_json;

json toJson(const Phone& phone);
json toJson(const App& app);
json toJson(const Detail& detail);

// Missing keys leave fields empty; a present key of another kind than text fails.
bool fromJson(const json& value, Phone& phone);
bool fromJson(const json& value, App& app);
bool fromJson(const json& value, Detail& detail);

}  // namespace core
