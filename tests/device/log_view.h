// Reading the simulator's frame log in tests.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace devicetest {

using Entries = std::vector<nlohmann::json>;

// Frames on one channel ("usbmux", "lockdown" or a service name) in one direction, in order.
inline Entries frames(const Entries& log, const std::string& channel, const std::string& dir = "in") {
  Entries out;
  for (const auto& entry : log)
    if (entry.value("channel", "") == channel && entry.value("dir", "") == dir && entry.contains("plist"))
      out.push_back(entry);
  return out;
}

// What a frame asks for: lockdown's "Request" or the daemon's "MessageType".
inline std::string kind(const nlohmann::json& frame) {
  const auto& body = frame["plist"];
  if (body.contains("Request")) return body["Request"];
  if (body.contains("MessageType")) return body["MessageType"];
  if (body.contains("Command")) return body["Command"];
  return {};
}

inline std::vector<std::string> kinds(const Entries& frames) {
  std::vector<std::string> out;
  for (const auto& frame : frames) out.push_back(kind(frame));
  return out;
}

inline Entries onConnection(const Entries& frames, int connection) {
  Entries out;
  for (const auto& frame : frames)
    if (frame["conn"] == connection) out.push_back(frame);
  return out;
}

inline std::set<int> connections(const Entries& frames) {
  std::set<int> out;
  for (const auto& frame : frames) out.insert(frame["conn"].get<int>());
  return out;
}

}  // namespace devicetest
