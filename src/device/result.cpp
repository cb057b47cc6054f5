#include "device/result.h"

namespace device {
namespace {

using core::json;

template <class Record>
json list(const std::vector<Record>& records) {
  json out = json::array();
  for (const auto& record : records) out.push_back(core::toJson(record));
  return out;
}

template <class Record>
bool readList(const json& object, const char* key, std::vector<Record>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& element : *it) {
    Record record;
    if (!element.is_null() && !core::fromJson(element, record)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

}  // namespace

Result fold(const core::Expected<Payload>& outcome) {
  Result result;
  if (!outcome) {
    // A record with an empty error would read as success in the parent.
    result.Error = outcome.error().message.empty() ? "Неизвестная ошибка" : outcome.error().message;
    return result;
  }
  result.Phones = outcome->Phones;
  result.Apps = outcome->Apps;
  result.Details = outcome->Details;
  result.Success = true;
  return result;
}

std::string writeResult(const Result& result) {
  json record = json::object();
  if (!result.Phones.empty()) record["phones"] = list(result.Phones);
  if (!result.Apps.empty()) record["apps"] = list(result.Apps);
  if (!result.Details.empty()) record["details"] = list(result.Details);
  record["success"] = result.Success;
  if (!result.Error.empty()) record["error"] = result.Error;

  const std::string compact = record.dump(-1, ' ', false, json::error_handler_t::replace);
  // These three only ever appear inside texts, so the escapes can be applied to the whole line.
  std::string out;
  out.reserve(compact.size() + 1);
  for (const char c : compact) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  out += '\n';
  return out;
}

std::optional<Result> readResult(std::string_view text) {
  const json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  Result result;
  if (!readList(value, "phones", result.Phones) || !readList(value, "apps", result.Apps) ||
      !readList(value, "details", result.Details))
    return std::nullopt;
  if (const auto it = value.find("success"); it != value.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    result.Success = it->get<bool>();
  }
  if (const auto it = value.find("error"); it != value.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    result.Error = it->get<std::string>();
  }
  return result;
}

}  // namespace device
