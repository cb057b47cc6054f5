/*
 * Builds lockdown request dictionaries and reads fields out of its answers. Each request starts
 * from the Label and Request pair made by labelled, then adds members of its own. No decoder
 * fails. A body that does not decode as a dictionary leaves the answer's defaults in place, except
 * in decodePair, which reports it as the error UndecodableAnswer.
 */
#include "device/link/lockdown.h"

#include "device/link/fields.h"

namespace device::lockdown {
namespace {

plist::Dict labelled(std::string_view request) {
  return plist::Dict{{"Label", std::string(usbmux::kBundleID)}, {"Request", std::string(request)}};
}

}  // namespace

plist::Dict startSessionRequest(const PairRecord& record) {
  plist::Dict request = labelled("StartSession");
  request["ProtocolVersion"] = "2";
  request["HostID"] = record.HostID;
  request["SystemBUID"] = record.SystemBUID;
  return request;
}

plist::Dict valueRequest(std::string_view key, std::string_view domain) {
  plist::Dict request = labelled("GetValue");
  // An empty key or domain is left out of the request instead of being sent as an empty string.
  // With both empty, the request holds only Label and Request.
  if (!key.empty()) request["Key"] = std::string(key);
  if (!domain.empty()) request["Domain"] = std::string(domain);
  return request;
}

plist::Dict startServiceRequest(std::string_view name) {
  plist::Dict request = labelled("StartService");
  request["Service"] = std::string(name);
  return request;
}

plist::Dict stopSessionRequest(std::string_view sessionID) {
  plist::Dict request = labelled("StopSession");
  request["SessionID"] = std::string(sessionID);
  return request;
}

plist::Dict pairRequest(plist::Dict publicRecord) {
  plist::Dict request = labelled("Pair");
  request["ProtocolVersion"] = "2";
  request["PairRecord"] = std::move(publicRecord);
  request["PairingOptions"] = plist::Dict{{"ExtendedPairingErrors", true}};
  return request;
}

plist::Dict unpairRequest(std::string_view hostID) {
  plist::Dict request = labelled("Unpair");
  request["ProtocolVersion"] = "2";
  request["PairRecord"] = plist::Dict{{"HostID", std::string(hostID)}};
  return request;
}

PairAnswer decodePair(std::span<const std::uint8_t> body) {
  PairAnswer answer;
  const auto dict = decodeDict(body);
  if (!dict) {
    // This value is set so that an undecodable answer is not mistaken for success, which an empty
    // Error would mean.
    answer.Error = "UndecodableAnswer";
    return answer;
  }
  answer.Error = textField(*dict, "Error");
  if (const plist::Data* bag = dataField(*dict, "EscrowBag")) answer.EscrowBag = *bag;
  return answer;
}

SessionAnswer decodeSession(std::span<const std::uint8_t> body) {
  SessionAnswer answer;
  // If the body does not decode, SessionID and Error stay empty and EnableSessionSSL stays false.
  if (const auto dict = decodeDict(body)) {
    answer.SessionID = textField(*dict, "SessionID");
    answer.EnableSessionSSL = boolField(*dict, "EnableSessionSSL");
    answer.Error = textField(*dict, "Error");
  }
  return answer;
}

std::optional<plist::Value> decodeValue(std::span<const std::uint8_t> body) {
  auto dict = decodeDict(body);
  if (!dict) return std::nullopt;
  const auto it = dict->find("Value");
  if (it == dict->end()) return std::nullopt;
  // The member is moved out of the local dictionary, which is discarded on return anyway.
  return std::move(it->second);
}

ServiceAnswer decodeService(std::span<const std::uint8_t> body) {
  ServiceAnswer answer;
  if (const auto dict = decodeDict(body)) {
    answer.Port = static_cast<std::uint16_t>(unsignedField(*dict, "Port", 0xFFFF));
    answer.EnableServiceSSL = boolField(*dict, "EnableServiceSSL");
    answer.Error = textField(*dict, "Error");
  }
  return answer;
}

}  // namespace device::lockdown
