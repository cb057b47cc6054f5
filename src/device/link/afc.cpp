/*
 * Encodes and decodes AFC packets and runs the file-transfer requests an installation needs.
 * Client::request builds a packet with room for the header at the front. exchange then fills in
 * that header with the next packet number, writes the packet, reads exactly one answer through
 * readPacket, and turns a failing status answer into an error named from kStatusNames. upload
 * checks the target with a file-info request, opens it for writing, streams the Source through
 * writeAll and closes the handle. The packet counter is the only state a Client keeps between
 * requests.
 */
#include "device/link/afc.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace device::afc {

namespace {

// Indexed by status code. An empty entry marks a code that does not fail a request, and both
// answerStatus and isStatusFailure rely on that.
constexpr std::array<std::string_view, 34> kStatusNames = {
    "",  // 0: success
    "UnknownError", "OperationHeaderInvalid", "NoResources", "ReadError", "WriteError",
    "UnknownPacketType", "InvalidArgument", "ObjectNotFound", "ObjectIsDir", "PermDenied",
    "ServiceNotConnected", "OperationTimeout", "TooMuchData", "EndOfData",
    "OperationNotSupported", "ObjectExists", "ObjectBusy", "NoSpaceLeft", "OperationWouldBlock",
    "IoError", "OperationInterrupted", "OperationInProgress", "InternalError",
    "", "", "", "", "", "",  // 24-29 count as success
    "MuxError", "NoMemory", "NotEnoughData", "DirNotEmpty",
};

// Views the text's bytes without copying and without a terminating zero, so the span is valid only
// while the text's storage lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Always reads exactly the first 8 bytes, so the span must hold at least 8.
std::uint64_t readLittleEndian(std::span<const std::uint8_t> bytes) { return core::readLittleEndian(bytes.data(), 8); }

void writeLittleEndian(std::span<std::uint8_t> bytes, std::uint64_t value) {
  core::writeLittleEndian(bytes.data(), value, 8);
}

// The wire order is magic, entire length, this length, packet number and operation, each 8 bytes,
// at offsets 0, 8, 16, 24 and 32.
std::array<std::uint8_t, kHeaderSize> encodeHeader(const Header& header) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  std::span<std::uint8_t> out(bytes);
  writeLittleEndian(out.subspan(0), kMagic);
  writeLittleEndian(out.subspan(8), header.entireLength);
  writeLittleEndian(out.subspan(16), header.thisLength);
  writeLittleEndian(out.subspan(24), header.number);
  writeLittleEndian(out.subspan(32), header.operation);
  return bytes;
}

core::Expected<Header> decodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  if (readLittleEndian(bytes.subspan(0)) != kMagic) return core::fail("AFC: wrong packet magic");
  Header header;
  header.entireLength = readLittleEndian(bytes.subspan(8));
  header.thisLength = readLittleEndian(bytes.subspan(16));
  header.number = readLittleEndian(bytes.subspan(24));
  header.operation = readLittleEndian(bytes.subspan(32));
  // For example, a this-length of 39 is refused, and so is an entire length of 40 with a
  // this-length of 48. Capping the entire length at 32 MiB bounds what readPacket allocates.
  if (header.thisLength < kHeaderSize || header.entireLength < header.thisLength ||
      header.entireLength > kLargestPacket) {
    return core::fail("AFC: invalid packet length");
  }
  return header;
}

std::vector<std::uint8_t> encode(std::uint64_t operation, std::uint64_t number,
                                 std::span<const std::uint8_t> arguments,
                                 std::span<const std::uint8_t> data) {
  // Example: 5 argument bytes and no data give entire and this lengths of 45 each. Adding 8 data
  // bytes makes the entire length 53.
  const Header header{kHeaderSize + arguments.size() + data.size(), kHeaderSize + arguments.size(),
                      number, operation};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(header.entireLength);
  const auto head = encodeHeader(header);
  bytes.insert(bytes.end(), head.begin(), head.end());
  bytes.insert(bytes.end(), arguments.begin(), arguments.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

core::Expected<Packet> readPacket(Stream& stream) {
  std::array<std::uint8_t, kHeaderSize> head;
  if (auto read = stream.read(head); !read) return core::fail(read.error());
  auto header = decodeHeader(head);
  if (!header) return core::fail(header.error());

  Packet packet;
  packet.operation = header->operation;
  packet.number = header->number;
  // These sizes come from the checked header, so neither subtraction can wrap. With a this-length
  // of 48 and an entire length of 100, the packet has 8 argument bytes and 52 data bytes.
  packet.arguments.resize(header->thisLength - kHeaderSize);
  packet.data.resize(header->entireLength - header->thisLength);
  if (auto read = stream.read(packet.arguments); !read) return core::fail(read.error());
  if (auto read = stream.read(packet.data); !read) return core::fail(read.error());
  return packet;
}

// The code indexes kStatusNames directly, and a code past its end gives an empty name.
std::string_view statusName(std::uint64_t code) {
  return code < kStatusNames.size() ? kStatusNames[code] : std::string_view();
}

// Matches only messages equal to one of the non-empty names, which is exactly what answerStatus
// fails with. An empty message never matches.
bool isStatusFailure(const core::Error& failure) {
  return !failure.message.empty() &&
         std::find(kStatusNames.begin(), kStatusNames.end(), failure.message) != kStatusNames.end();
}

core::Status answerStatus(const Packet& answer) {
  if (answer.operation != op::Status) return {};
  if (answer.arguments.size() < 8) return core::fail("AFC: status answer without a code");
  // Only the first 8 argument bytes are read as the code; anything after them is ignored.
  const std::string_view name = statusName(readLittleEndian(answer.arguments));
  if (!name.empty()) return core::fail(std::string(name));
  return {};
}

std::optional<std::string_view> infoValue(std::span<const std::uint8_t> payload, std::string_view key) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  std::size_t at = 0;
  // Takes the next piece; nothing once the payload is used up.
  const auto next = [&]() -> std::optional<std::string_view> {
    if (at >= text.size()) return std::nullopt;
    // A last piece with no zero after it runs to the payload's end. `at` then moves one past the
    // end, which the check above treats as used up.
    const std::size_t end = std::min(text.find('\0', at), text.size());
    const std::string_view piece = text.substr(at, end - at);
    at = end + 1;
    return piece;
  };
  // Pieces are taken two at a time, so a key is only matched in key positions. For
  // "st_ifmt\0S_IFDIR\0", the first call gives the key and the second gives its value.
  while (const auto name = next()) {
    const auto value = next();
    if (!value) break;
    if (*name == key) return value;
  }
  return std::nullopt;
}

core::Expected<std::size_t> FileSource::read(std::span<std::uint8_t> buffer) {
  // offset_ only grows by what was read, so it never passes the size. Example: a 100000-byte file
  // with a 64 KiB buffer reads 65536 bytes, then 34464, then 0, which ends the source.
  const std::uint64_t left = file_.size() - std::min(offset_, file_.size());
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
  if (wanted == 0) return std::size_t{0};
  const std::size_t got = file_.read(offset_, reinterpret_cast<char*>(buffer.data()), wanted);
  // A short read, such as from a file that shrank after opening, is an error rather than an early
  // end, so a truncated file is never sent as if it were whole.
  if (got != wanted) return core::fail("the local file could not be read to its end");
  offset_ += got;
  return got;
}

core::Expected<Packet> Client::exchange(std::span<std::uint8_t> packet, std::uint64_t operation,
                                        std::size_t argumentsSize) {
  // Each call takes the next packet number, starting at 0. The header goes into the first 40 bytes
  // the caller left free, and its entire length is the span's size.
  const Header header{packet.size(), kHeaderSize + argumentsSize, counter_++, operation};
  const auto head = encodeHeader(header);
  std::copy(head.begin(), head.end(), packet.begin());
  if (auto written = stream_.write(packet); !written) return core::fail(written.error());
  auto answer = readPacket(stream_);
  if (!answer) return answer;
  // A status answer with a failing code becomes an error whose message is the code's name. Any
  // other answer goes back to the caller as it is.
  if (auto status = answerStatus(*answer); !status) return core::fail(status.error());
  return answer;
}

core::Expected<Packet> Client::request(std::uint64_t operation, std::span<const std::uint8_t> arguments) {
  // The arguments go after 40 bytes left for exchange to fill with the header. The packet has no
  // data part, so its entire length equals its this-length.
  std::vector<std::uint8_t> packet(kHeaderSize + arguments.size());
  std::copy(arguments.begin(), arguments.end(), packet.begin() + kHeaderSize);
  return exchange(packet, operation, arguments.size());
}

core::Status Client::simple(std::uint64_t operation, std::string_view path, bool terminated) {
  // The path goes with its zero byte for the requests whose arguments can hold more after it.
  std::vector<std::uint8_t> arguments(path.begin(), path.end());
  if (terminated) arguments.push_back(0);
  auto answer = request(operation, arguments);
  if (!answer) return core::fail(answer.error());
  return {};
}

core::Status Client::makeDirectory(std::string_view path) { return simple(op::MakeDirectory, path, true); }

core::Status Client::removePath(std::string_view path) { return simple(op::RemovePath, path, false); }

core::Status Client::upload(Source& source, std::string_view path) {
  // A failed file-info request proves nothing (the file usually does not exist yet).
  if (auto info = request(op::FileInfo, bytesOf(path))) {
    // Only a file-info answer whose st_ifmt is exactly S_IFDIR refuses the upload. A missing key
    // leaves the comparison false, and the upload goes on.
    if (infoValue(info->data, "st_ifmt") == "S_IFDIR") return core::fail("AFC: the upload path is a directory");
  }

  // The open arguments are the 8-byte mode followed by the path and its terminating zero.
  std::vector<std::uint8_t> arguments(8);
  writeLittleEndian(arguments, kWriteMode);
  arguments.insert(arguments.end(), path.begin(), path.end());
  arguments.push_back(0);
  auto opened = request(op::OpenFile, arguments);
  if (!opened) return core::fail(opened.error());
  if (opened->arguments.size() < 8) return core::fail("AFC: open answer without a file handle");
  const std::uint64_t handle = readLittleEndian(opened->arguments);
  if (handle == 0) return core::fail("AFC: the phone gave file handle 0");

  // The outcome is kept rather than returned at once, so the close request below is still sent
  // when a read or a write failed.
  core::Status written = writeAll(source, handle);

  std::array<std::uint8_t, 8> closeArguments;
  writeLittleEndian(closeArguments, handle);
  (void)request(op::CloseFile, closeArguments);  // the data is already acknowledged or lost
  return written;
}

core::Status Client::writeAll(Source& source, std::uint64_t handle) {
  // One buffer for every write: header, handle, then the data read straight into place.
  constexpr std::size_t kPrefix = kHeaderSize + 8;
  // Sized once for the largest write: 40 header bytes, the 8-byte handle, then up to 64 KiB of
  // data.
  std::vector<std::uint8_t> packet(kPrefix + kLargestWrite);
  // The handle is written once. exchange rewrites only the 40 header bytes in front of it, so the
  // handle stays in place for every write.
  writeLittleEndian(std::span(packet).subspan(kHeaderSize), handle);
  for (;;) {
    auto count = source.read(std::span(packet).subspan(kPrefix));
    if (!count) return core::fail(count.error());
    if (*count == 0) return {};
    // Only the filled part is sent, declared with 8 argument bytes. For a 1000-byte read, the
    // packet is 1048 bytes long with a this-length of 48. The loop ends only on a zero-byte read
    // or a failure.
    auto answer = exchange(std::span(packet).first(kPrefix + *count), op::Write, 8);
    if (!answer) return core::fail(answer.error());
  }
}

}  // namespace device::afc
