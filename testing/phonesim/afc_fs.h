// The phone's file system as its AFC service shows it: folders and files kept in memory, one
// answer for each request packet. Tests steer it with the knobs of AfcBehaviour to reach the
// status codes, space and connection failures a real phone can produce.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/link/afc.h"

namespace phonesim {

struct AfcBehaviour {
  // Total bytes the files may hold; a write beyond it answers NoSpaceLeft and stores nothing.
  std::optional<std::uint64_t> spaceBytes;
  // Each write is answered only after this pause.
  std::chrono::milliseconds writeDelay{0};
  // The connection is dropped, unanswered, once this many bytes of file data have arrived.
  std::optional<std::uint64_t> dropAfterBytes;
  // Operation -> status code answered instead of its normal answer, after the operation ran.
  std::map<std::uint64_t, std::uint64_t> statusFor;
  // When not empty, every file-info answer reports the path with this "st_ifmt" (such as
  // "S_IFDIR"), whether or not anything is there.
  std::string reportFormat;
  // Operation -> entire length of its answer, reached by padding the answer with zero bytes
  // of data (to probe the client's 32 MiB answer limit).
  std::map<std::uint64_t, std::uint64_t> answerLength;
};

// What the connection does with one request.
struct AfcReply {
  std::vector<std::uint8_t> bytes;  // the answer packet
  std::chrono::milliseconds delay{0};
  bool drop = false;  // close the connection without answering
};

class AfcFileSystem {
 public:
  AfcFileSystem();

  void setBehaviour(AfcBehaviour behaviour);

  AfcReply answer(const device::afc::Packet& request);

  // For the installation service and for tests.
  std::optional<std::vector<std::uint8_t>> file(std::string_view path) const;
  bool isDirectory(std::string_view path) const;
  void makeDirectory(std::string_view path);
  // Every path that exists, in sorted order ("/" included).
  std::vector<std::string> paths() const;

 private:
  struct Node {
    bool directory = false;
    std::vector<std::uint8_t> data;
  };
  struct Handle {
    std::string path;
    bool writable = false;
    bool append = false;
    std::uint64_t position = 0;
  };

  std::uint64_t run(const device::afc::Packet& request, std::vector<std::uint8_t>& arguments,
                    std::vector<std::uint8_t>& data, std::uint64_t& operation);
  std::uint64_t makeDirectories(const std::string& path);
  std::uint64_t remove(const std::string& path);
  std::uint64_t info(const std::string& path, std::vector<std::uint8_t>& data);
  std::uint64_t open(std::uint64_t mode, const std::string& path, std::vector<std::uint8_t>& arguments);
  std::uint64_t write(std::uint64_t handle, std::span<const std::uint8_t> bytes);
  std::uint64_t used() const;

  mutable std::mutex mutex_;
  AfcBehaviour behaviour_;
  std::map<std::string, Node, std::less<>> nodes_;
  std::map<std::uint64_t, Handle> handles_;
  std::uint64_t nextHandle_ = 1;
  std::uint64_t received_ = 0;  // file data bytes received, for dropAfterBytes
};

// "/a//b/./c" and "a/b/c/" both become "/a/b/c"; ".." stops at the root.
std::string normalPath(std::string_view path);

}  // namespace phonesim
