// The phone's "com.apple.afc" service: reads request packets, answers each from the phone's
// in-memory file system and logs both, so tests can check the client's bytes.
//
// Knobs, in the phone's config under "afc" (all optional):
//   "folders": ["/PublicStaging"]    folders that exist from the start
//   "spaceBytes": n                  NoSpaceLeft once the files would hold more than n bytes
//   "writeDelayMs": n                each write answered after n milliseconds
//   "dropAfterBytes": n              connection dropped once n bytes of file data arrived
//   "status": {"16": 18}             operation -> status code answered in its place
//   "reportFormat": "S_IFDIR"        every file info reports this "st_ifmt"
//   "answerLength": {"13": n}        operation -> entire length of its (zero-padded) answer
#include <array>
#include <thread>

#include "phonesim/afc_fs.h"
#include "phonesim/afc_service.h"
#include "phonesim/service.h"

namespace phonesim {

namespace afc = device::afc;

namespace {

constexpr std::size_t kLoggedData = 64;  // file data beyond this is logged by length only

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

std::map<std::uint64_t, std::uint64_t> codeTable(const json& table) {
  std::map<std::uint64_t, std::uint64_t> out;
  if (!table.is_object()) return out;
  for (const auto& [key, value] : table.items()) {
    if (value.is_number_unsigned()) out[std::stoull(key)] = value.get<std::uint64_t>();
  }
  return out;
}

AfcBehaviour behaviourFrom(const json& config) {
  AfcBehaviour behaviour;
  if (!config.is_object()) return behaviour;
  if (config.contains("spaceBytes")) behaviour.spaceBytes = config["spaceBytes"].get<std::uint64_t>();
  if (config.contains("writeDelayMs")) behaviour.writeDelay = std::chrono::milliseconds(config["writeDelayMs"].get<int>());
  if (config.contains("dropAfterBytes")) behaviour.dropAfterBytes = config["dropAfterBytes"].get<std::uint64_t>();
  behaviour.statusFor = codeTable(config.value("status", json::object()));
  behaviour.answerLength = codeTable(config.value("answerLength", json::object()));
  behaviour.reportFormat = config.value("reportFormat", std::string());
  return behaviour;
}

void logPacket(ServiceContext& context, std::string_view direction, std::span<const std::uint8_t> head,
               const afc::Header& header, std::span<const std::uint8_t> data) {
  if (!context.log.enabled()) return;
  json entry = {
      {"channel", context.service},
      {"dir", direction},
      {"afc", {{"operation", header.operation}, {"number", header.number},
               {"entire", header.entireLength}, {"this", header.thisLength}}},
      {"head", hex(head)},
      {"dataLength", data.size()},
  };
  if (data.size() <= kLoggedData) entry["data"] = hex(data);
  context.log.write(context.connection, std::move(entry));
}

void serveConnection(ServiceContext& context, AfcFileSystem& files) {
  std::vector<std::uint8_t> head;
  for (;;) {
    head.resize(afc::kHeaderSize);
    if (!context.connection.readExact(head)) return;
    auto header = afc::decodeHeader(std::span<const std::uint8_t, afc::kHeaderSize>(head.data(), afc::kHeaderSize));
    if (!header) {
      context.log.write(context.connection, {{"channel", context.service}, {"dir", "in"},
                                             {"refused", header.error().message}, {"head", hex(head)}});
      context.connection.drop();
      return;
    }
    afc::Packet request{header->operation, header->number, {}, {}};
    request.arguments.resize(header->thisLength - afc::kHeaderSize);
    request.data.resize(header->entireLength - header->thisLength);
    if (!context.connection.readExact(request.arguments) || !context.connection.readExact(request.data)) return;
    head.insert(head.end(), request.arguments.begin(), request.arguments.end());
    logPacket(context, "in", head, *header, request.data);

    AfcReply reply = files.answer(request);
    if (reply.drop) {
      context.log.write(context.connection, {{"channel", context.service}, {"event", "drop"}});
      context.connection.drop();
      return;
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    const std::span<const std::uint8_t> bytes(reply.bytes);
    // Read back unchecked: a test may ask for an answer the client must refuse.
    const afc::Header answerHeader{afc::readLittleEndian(bytes.subspan(8)), afc::readLittleEndian(bytes.subspan(16)),
                                   afc::readLittleEndian(bytes.subspan(24)), afc::readLittleEndian(bytes.subspan(32))};
    const std::size_t thisLength = std::min<std::size_t>(answerHeader.thisLength, bytes.size());
    logPacket(context, "out", bytes.first(thisLength), answerHeader, bytes.subspan(thisLength));
    if (!context.connection.writeAll(bytes)) return;
  }
}

// Every path of the file system is logged as each connection ends, so a test can see what a
// client left behind on the phone.
void serveAfc(ServiceContext& context) {
  AfcFileSystem& files = afcFiles(context.phone);
  serveConnection(context, files);
  if (context.log.enabled())
    context.log.write(context.connection, {{"channel", context.service}, {"event", "end"}, {"paths", files.paths()}});
}

const RegisterService registered("com.apple.afc", serveAfc);

}  // namespace

AfcFileSystem& afcFiles(Phone& phone) {
  struct Files {
    AfcFileSystem files;
    bool configured = false;
  };
  std::lock_guard lock(phone.mutex);
  Files& state = phone.state<Files>();
  if (!state.configured) {
    const json config = phone.config.value("afc", json::object());
    state.files.setBehaviour(behaviourFrom(config));
    for (const auto& folder : config.value("folders", json::array())) {
      state.files.makeDirectory(folder.get<std::string>());
    }
    state.configured = true;
  }
  return state.files;
}

}  // namespace phonesim
