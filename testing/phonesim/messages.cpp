// Property-list frames on service connections, and the value conversions the config and the
// log need.
#include <array>
#include <limits>
#include <thread>

#include "device/link/frame.h"
#include "phonesim/service.h"
#include "plist/base64.h"
#include "plist/plist.h"

namespace phonesim {
namespace {

// The raw body goes into the log too, so tests can check how the client wrote it.
void logFrame(ServiceContext& context, std::string_view direction, std::span<const std::uint8_t> body,
              const plist::Value* decoded) {
  // Skips encoding work when no log file was given.
  if (!context.log.enabled()) return;
  json entry{{"channel", context.service}, {"dir", direction}, {"length", body.size()}};
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  // XML bodies are logged as text; anything else, such as a binary plist, is logged as base64.
  if (text.starts_with("<?xml")) {
    entry["body"] = text;
  } else {
    std::string encoded;
    plist::detail::appendBase64(encoded, plist::Data(body.begin(), body.end()));
    entry["bodyBase64"] = std::move(encoded);
  }
  // The decoded plist is added as JSON when parsing succeeded, so unparsable frames still appear
  // with their raw bytes.
  if (decoded) entry["plist"] = toJson(*decoded);
  context.log.write(context.connection, std::move(entry));
}

// Returns a pointer to the mapped value, or null when the key is absent.
template <class Map>
auto lookup(const Map& map, std::string_view key) -> const typename Map::mapped_type* {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// Function-local statics are built on first use. This lets registrations from static objects in
// other files work whatever their initialisation order.
ServiceRegistry& builtinServices() {
  static ServiceRegistry registry;
  return registry;
}

std::map<std::string, InstallationCommand, std::less<>>& installationCommands() {
  static std::map<std::string, InstallationCommand, std::less<>> commands;
  return commands;
}

// Data, Date and Uid become single-key objects ({"data": base64}, {"date": seconds}, {"uid": n}).
// Arrays and dicts recurse, and other values convert directly.
json toJson(const plist::Value& value) {
  return std::visit(
      [](const auto& item) -> json {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, plist::Data>) {
          std::string encoded;
          plist::detail::appendBase64(encoded, item);
          return json{{"data", encoded}};
        } else if constexpr (std::is_same_v<T, plist::Date>) {
          return json{{"date", item.seconds}};
        } else if constexpr (std::is_same_v<T, plist::Uid>) {
          return json{{"uid", item.value}};
        } else if constexpr (std::is_same_v<T, plist::Array>) {
          json out = json::array();
          for (const auto& element : item) out.push_back(toJson(element));
          return out;
        } else if constexpr (std::is_same_v<T, plist::Dict>) {
          json out = json::object();
          for (const auto& [key, member] : item) out[key] = toJson(member);
          return out;
        } else {
          return json(item);
        }
      },
      value.storage());
}

plist::Value plistFromJson(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean: return value.get<bool>();
    case json::value_t::number_integer: return value.get<std::int64_t>();
    // Unsigned numbers that fit in int64 become int64, so 5 is stored as a signed 5. Only values
    // above the int64 maximum stay unsigned.
    case json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(number);
      return number;
    }
    case json::value_t::number_float: return value.get<double>();
    case json::value_t::string: return value.get<std::string>();
    case json::value_t::array: {
      plist::Array out;
      for (const auto& element : value) out.push_back(plistFromJson(element));
      return out;
    }
    case json::value_t::object: {
      // A single-key object with "$data", "$text", "$plist" or "$date" and a fitting member
      // becomes Data or Date. "$data" with invalid base64 gives empty Data. Other objects become
      // dicts.
      if (value.size() == 1) {
        const std::string& key = value.begin().key();
        const json& member = value.begin().value();
        if (key == "$data" && member.is_string())
          return plist::detail::dataFromBase64(member.get<std::string>()).value_or(plist::Data{});
        if (key == "$text" && member.is_string()) {
          const auto text = member.get<std::string>();
          return plist::Data(text.begin(), text.end());
        }
        if (key == "$plist") {
          // "$plist" turns its nested JSON into a plist and stores the XML text of it as Data.
          const std::string xml = plist::toXml(plistFromJson(member));
          return plist::Data(xml.begin(), xml.end());
        }
        if (key == "$date" && member.is_number()) return plist::Date{member.get<double>()};
      }
      plist::Dict out;
      for (const auto& [key, member] : value.items()) out[key] = plistFromJson(member);
      return out;
    }
    // JSON null, and any other type not listed, becomes an empty string.
    default: return std::string();
  }
}

std::optional<plist::Dict> readMessage(ServiceContext& context) {
  std::array<std::uint8_t, 4> prefix{};
  if (!context.connection.readExact(prefix)) return std::nullopt;
  // When frameLength accepts no length for the prefix, the event is logged and reading stops.
  const auto length = device::frameLength(prefix);
  if (!length) {
    context.log.write(context.connection, json{{"channel", context.service}, {"dir", "in"}, {"event", "invalidLength"}});
    return std::nullopt;
  }
  std::vector<std::uint8_t> body(*length);
  if (!context.connection.readExact(body)) return std::nullopt;
  auto value = plist::parse(body);
  // The frame is logged before the dict check, so a body whose root is not a dict is still visible
  // in the log.
  logFrame(context, "in", body, value ? &*value : nullptr);
  if (!value || !value->get<plist::Dict>()) return std::nullopt;
  return std::move(*value->get<plist::Dict>());
}

bool sendMessage(ServiceContext& context, const plist::Dict& message, std::string_view request) {
  const Faults& faults = context.phone.faults;
  // The delay is keyed by the request name and applies before the drop check, so a dropped frame
  // is delayed too.
  if (const auto* pause = lookup(faults.delay, request)) std::this_thread::sleep_for(*pause);
  // With dropAfterFrames 2 on this service, two frames go out and the third attempt drops the
  // connection instead.
  if (const int* most = lookup(faults.dropAfterFrames, context.service); most && context.framesSent >= *most) {
    context.log.write(context.connection, json{{"channel", context.service}, {"event", "drop"}});
    context.connection.drop();
    return false;
  }
  const plist::Value value(message);
  const std::string body = plist::toXml(value);
  std::vector<std::uint8_t> frame(4 + body.size());
  const auto length = static_cast<std::uint32_t>(body.size());
  // Big-endian length prefix: a 300-byte body gives bytes 00 00 01 2C.
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  std::copy(body.begin(), body.end(), frame.begin() + 4);
  logFrame(context, "out", std::span(frame).subspan(4), &value);
  // The count rises before the write, so a failed write still counts toward dropAfterFrames.
  ++context.framesSent;
  return context.connection.writeAll(frame);
}

void stayQuiet(ServiceContext& context) {
  context.log.write(context.connection, json{{"channel", context.service}, {"event", "silent"}});
  // Reads and discards frames until the client closes or sends a bad frame.
  while (readMessage(context)) {
  }
}

bool playMessages(ServiceContext& context, const json& config, std::string_view status, std::string_view command) {
  const int progress = config.value("progress", 2);
  for (int i = 0; i < progress; ++i) {
    const plist::Dict message{{"Status", std::string(status)},
                              {"PercentComplete", std::int64_t{(i + 1) * 90 / (progress + 1)}}};
    if (!sendMessage(context, message, command)) return false;
  }
  for (const auto& message : config.value("messages", json::array())) {
    const plist::Value value = plistFromJson(message);
    // A configured message that is not a dict stops playback and returns false without sending it.
    if (!value.get<plist::Dict>() || !sendMessage(context, *value.get<plist::Dict>(), command)) return false;
  }
  // Returns true so the caller goes on, except for "silent". That case returns false only after
  // the client has closed, telling the caller to send nothing more.
  if (config.value("finish", std::string("complete")) != "silent") return true;
  stayQuiet(context);
  return false;
}

}  // namespace phonesim
