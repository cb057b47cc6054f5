// File transfer with the phone's "com.apple.afc" service: the packet codec and the small
// client that stages an IPA. Every packet is a 40-byte header (little-endian 64-bit fields),
// the operation's arguments and then bulk data; each request waits for exactly one answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/local_file.h"
#include "device/link/stream.h"

namespace device::afc {

inline constexpr std::uint64_t kMagic = 0x4141504C36414643ULL;  // "CFA6LPAA" on the wire
inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::uint64_t kLargestPacket = 33554432;  // 32 MiB, header included
inline constexpr std::size_t kLargestWrite = 65536;

namespace op {
inline constexpr std::uint64_t Status = 1;
inline constexpr std::uint64_t RemovePath = 8;
inline constexpr std::uint64_t MakeDirectory = 9;
inline constexpr std::uint64_t FileInfo = 10;
inline constexpr std::uint64_t OpenFile = 13;
inline constexpr std::uint64_t OpenFileResult = 14;
inline constexpr std::uint64_t Write = 16;
inline constexpr std::uint64_t CloseFile = 20;
}  // namespace op

// The only open mode used: write, creating or truncating the file.
inline constexpr std::uint64_t kWriteMode = 4;

struct Header {
  std::uint64_t entireLength = 0;  // header + arguments + data
  std::uint64_t thisLength = 0;    // header + arguments
  std::uint64_t number = 0;
  std::uint64_t operation = 0;
};

struct Packet {
  std::uint64_t operation = 0;
  std::uint64_t number = 0;
  std::vector<std::uint8_t> arguments;  // the header payload
  std::vector<std::uint8_t> data;       // the payload
};

std::array<std::uint8_t, kHeaderSize> encodeHeader(const Header& header);

// Decodes a received header and refuses a wrong magic, a this-length below 40, an entire
// length below this length or above 32 MiB. Both ends of the link use it.
core::Expected<Header> decodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);

// One whole packet as it goes on the wire.
std::vector<std::uint8_t> encode(std::uint64_t operation, std::uint64_t number,
                                 std::span<const std::uint8_t> arguments,
                                 std::span<const std::uint8_t> data = {});

// Reads one packet: the checked header, then exactly the announced bytes.
core::Expected<Packet> readPacket(Stream& stream);

// Name of a status code that fails a request (1-23, 30-33); empty for the codes that count
// as success.
std::string_view statusName(std::uint64_t code);
// Whether `failure` is the phone's own status answer (its name), not a broken stream.
bool isStatusFailure(const core::Error& failure);

// The failure an answer stands for: a status answer with a failing code, or one too short to
// carry a code at all. Answers of any other operation never fail by themselves.
core::Status answerStatus(const Packet& answer);

// The value of `key` in a file-info payload: zero-terminated texts, alternately key and value,
// paired in order; a last piece without a partner is dropped. Walked in place, so an answer
// of millions of empty pieces costs no memory.
std::optional<std::string_view> infoValue(std::span<const std::uint8_t> payload, std::string_view key);

std::uint64_t readLittleEndian(std::span<const std::uint8_t> bytes);  // first 8 bytes
void writeLittleEndian(std::span<std::uint8_t> bytes, std::uint64_t value);  // first 8 bytes

// Where upload takes its bytes from.
class Source {
 public:
  virtual ~Source() = default;
  // Fills up to buffer.size() bytes and returns how many; 0 means the source has ended.
  virtual core::Expected<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

// The whole of an open local file, from its start to the size it had when opened. A file that
// turns out shorter fails the read instead of ending early.
class FileSource final : public Source {
 public:
  explicit FileSource(core::LocalFile& file) : file_(file) {}
  core::Expected<std::size_t> read(std::span<std::uint8_t> buffer) override;

 private:
  core::LocalFile& file_;
  std::uint64_t offset_ = 0;
};

// The AFC requests the installation needs, on a stream the caller owns. One request is
// outstanding at a time; the packet counter starts at 0 with the client.
class Client {
 public:
  explicit Client(Stream& stream) : stream_(stream) {}

  core::Status makeDirectory(std::string_view path);
  core::Status removePath(std::string_view path);

  // Writes the whole source to a new file at `path` in writes of at most 64 KiB, each
  // acknowledged before the next. Refuses a path the phone reports as a directory; the file
  // handle is closed on every way out once the open succeeded.
  core::Status upload(Source& source, std::string_view path);

  void close() { stream_.close(); }

 private:
  // Sends the packet in `packet` (header space at the front included) and reads its answer.
  core::Expected<Packet> exchange(std::span<std::uint8_t> packet, std::uint64_t operation,
                                  std::size_t argumentsSize);
  core::Expected<Packet> request(std::uint64_t operation, std::span<const std::uint8_t> arguments);
  core::Status simple(std::uint64_t operation, std::string_view path, bool terminated);
  core::Status writeAll(Source& source, std::uint64_t handle);

  Stream& stream_;
  std::uint64_t counter_ = 0;
};

}  // namespace device::afc
