/*
 * Keeps the phone's folders and files in memory, keyed by normalized absolute path, and turns each
 * decoded AFC request into one encoded answer. answer holds the mutex, applies the connection
 * knobs of AfcBehaviour (drop after so many written bytes, write delay), lets run dispatch to the
 * folder, removal, info, open, write and close handlers, then forces a status or pads the length
 * where the behaviour asks before encoding. Open handles map a number to a path, mode flags and a
 * position; writes go through a handle and are checked against the space limit over all files. The
 * public helpers for tests take the same mutex and normalize their path first.
 */
#include "phonesim/afc_fs.h"

#include <algorithm>

namespace phonesim {

namespace afc = device::afc;

namespace {

// The status codes this file system answers with.
enum : std::uint64_t {
  kSuccess = 0,
  kUnknownPacketType = 6,
  kInvalidArgument = 7,
  kObjectNotFound = 8,
  kObjectIsDir = 9,
  kObjectExists = 16,
  kNoSpaceLeft = 18,
  kDirNotEmpty = 33,
};

constexpr std::uint64_t kDataAnswer = 2;  // operation of an answer that carries file info

std::string parentOf(const std::string& path) {
  // Paths arrive normalized with a leading slash: "/a/b" gives "/a", while "/a" and "/" both give
  // "/".
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path argument ends at the first zero byte, or at the end of the arguments.
std::string pathArgument(std::span<const std::uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return normalPath(std::string(bytes.begin(), end));
}

void appendText(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

std::string normalPath(std::string_view path) {
  std::vector<std::string_view> parts;
  // Splits on slashes; empty and "." parts are dropped and ".." removes the previous part, so
  // "/a/../../b" becomes "/b".
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// The root exists from the start, and remove refuses to delete it.
AfcFileSystem::AfcFileSystem() { nodes_["/"] = Node{true, {}}; }

void AfcFileSystem::setBehaviour(AfcBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
  // Restarts the byte count so dropAfterBytes is measured from the moment the new behaviour takes
  // effect.
  received_ = 0;
}

AfcReply AfcFileSystem::answer(const afc::Packet& request) {
  std::lock_guard lock(mutex_);
  AfcReply reply;
  if (request.operation == afc::op::Write) {
    // Counted before the write runs, failed writes included: with dropAfterBytes 100 and writes of
    // 60 bytes, the second write brings the count to 120 and the connection drops before that
    // write is stored.
    received_ += request.data.size();
    if (behaviour_.dropAfterBytes && received_ >= *behaviour_.dropAfterBytes) {
      reply.drop = true;
      return reply;
    }
    reply.delay = behaviour_.writeDelay;
  }

  std::vector<std::uint8_t> arguments;
  std::vector<std::uint8_t> data;
  std::uint64_t operation = afc::op::Status;
  std::uint64_t status = run(request, arguments, data, operation);
  // The operation has already taken effect; only its answer is replaced by a plain status with no
  // data.
  if (const auto forced = behaviour_.statusFor.find(request.operation); forced != behaviour_.statusFor.end()) {
    status = forced->second;
    operation = afc::op::Status;
    data.clear();
  }
  if (operation == afc::op::Status) {
    // Status answers carry the code in an eight-byte argument field.
    arguments.assign(8, 0);
    afc::writeLittleEndian(arguments, status);
  }
  if (const auto length = behaviour_.answerLength.find(request.operation); length != behaviour_.answerLength.end()) {
    // Replaces any real data with zero bytes so the encoded answer has the requested entire
    // length; if the header and arguments alone already reach it, the data is left empty.
    const std::uint64_t used = afc::kHeaderSize + arguments.size();
    data.assign(length->second > used ? length->second - used : 0, 0);
  }
  // The phone echoes the request's packet number in its answer.
  reply.bytes = afc::encode(operation, request.number, arguments, data);
  return reply;
}

std::uint64_t AfcFileSystem::run(const afc::Packet& request, std::vector<std::uint8_t>& arguments,
                                 std::vector<std::uint8_t>& data, std::uint64_t& operation) {
  const auto& args = request.arguments;
  switch (request.operation) {
    case afc::op::MakeDirectory:
      return makeDirectories(pathArgument(args));
    case afc::op::RemovePath:
      return remove(pathArgument(args));
    case afc::op::FileInfo: {
      const std::uint64_t status = info(pathArgument(args), data);
      if (status == kSuccess) operation = kDataAnswer;
      return status;
    }
    case afc::op::OpenFile: {
      // Needs the eight-byte mode plus at least one byte of path.
      if (args.size() < 9) return kInvalidArgument;
      const std::uint64_t status =
          open(afc::readLittleEndian(args), pathArgument(std::span(args).subspan(8)), arguments);
      if (status == kSuccess) operation = afc::op::OpenFileResult;
      return status;
    }
    case afc::op::Write:
      if (args.size() < 8) return kInvalidArgument;
      return write(afc::readLittleEndian(args), request.data);
    case afc::op::CloseFile:
      if (args.size() < 8) return kInvalidArgument;
      // An unknown or already closed handle answers InvalidArgument.
      return handles_.erase(afc::readLittleEndian(args)) ? kSuccess : kInvalidArgument;
    default:
      return kUnknownPacketType;
  }
}

std::uint64_t AfcFileSystem::makeDirectories(const std::string& path) {
  // Like "mkdir -p": every missing folder on the way is made, an existing folder is fine.
  std::string at;
  std::string_view rest(path);
  while (!rest.empty()) {
    // Drops the slash before each part: "/a/b" makes "/a" and then "/a/b"; a file in the way
    // answers ObjectExists, and folders made before it stay.
    rest.remove_prefix(1);
    const auto slash = rest.find('/');
    at += '/';
    at += rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const auto node = nodes_.find(at);
    if (node == nodes_.end()) nodes_[at] = Node{true, {}};
    else if (!node->second.directory) return kObjectExists;
  }
  return kSuccess;
}

std::uint64_t AfcFileSystem::remove(const std::string& path) {
  const auto node = nodes_.find(path);
  if (node == nodes_.end() || path == "/") return kObjectNotFound;
  if (node->second.directory) {
    const std::string inside = path + "/";
    // Keys are sorted, so the first key at or after "path/" is a descendant only if it starts with
    // that prefix; "/ab" never counts as inside "/a".
    const auto child = nodes_.lower_bound(inside);
    if (child != nodes_.end() && child->first.starts_with(inside)) return kDirNotEmpty;
  }
  nodes_.erase(node);
  return kSuccess;
}

std::uint64_t AfcFileSystem::info(const std::string& path, std::vector<std::uint8_t>& data) {
  const auto node = nodes_.find(path);
  // With a forced format the answer succeeds even for a missing path, reporting size 0.
  std::string format = behaviour_.reportFormat;
  if (format.empty()) {
    if (node == nodes_.end()) return kObjectNotFound;
    format = node->second.directory ? "S_IFDIR" : "S_IFREG";
  }
  const std::uint64_t size = node == nodes_.end() ? 0 : node->second.data.size();
  appendText(data, "st_size");
  appendText(data, std::to_string(size));
  appendText(data, "st_blocks");
  // Blocks are 512 bytes rounded up: 513 bytes give 2.
  appendText(data, std::to_string((size + 511) / 512));
  appendText(data, "st_nlink");
  appendText(data, "1");
  appendText(data, "st_ifmt");
  appendText(data, format);
  appendText(data, "st_mtime");
  appendText(data, "1700000000000000000");
  appendText(data, "st_birthtime");
  appendText(data, "1700000000000000000");
  return kSuccess;
}

std::uint64_t AfcFileSystem::open(std::uint64_t mode, const std::string& path,
                                  std::vector<std::uint8_t>& arguments) {
  // Modes 1 "r", 2 "r+", 3 "w+", 4 "w", 5 "a", 6 "a+".
  if (mode < 1 || mode > 6) return kInvalidArgument;
  const auto parent = nodes_.find(parentOf(path));
  // The parent folder must already exist; open never makes folders.
  if (parent == nodes_.end() || !parent->second.directory) return kObjectNotFound;
  auto node = nodes_.find(path);
  if (node != nodes_.end() && node->second.directory) return kObjectIsDir;
  if (node == nodes_.end()) {
    // "r" and "r+" need an existing file; the other modes create an empty one.
    if (mode <= 2) return kObjectNotFound;
    node = nodes_.emplace(path, Node{}).first;
  }
  // "w+" and "w" empty the file; the "a" modes keep its contents.
  if (mode == 3 || mode == 4) node->second.data.clear();

  const std::uint64_t handle = nextHandle_++;
  // Handle numbers rise from 1 and are not reused; every mode but "r" may write, the "a" modes
  // append, and the position starts at 0.
  handles_[handle] = Handle{path, mode != 1, mode >= 5, 0};
  arguments.assign(8, 0);
  afc::writeLittleEndian(arguments, handle);
  return kSuccess;
}

std::uint64_t AfcFileSystem::write(std::uint64_t handle, std::span<const std::uint8_t> bytes) {
  const auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.writable) return kInvalidArgument;
  const auto node = nodes_.find(open->second.path);
  if (node == nodes_.end()) return kObjectNotFound;  // removed while open
  auto& contents = node->second.data;
  auto& position = open->second.position;
  // Append handles move to the current end before every write, even if another handle has grown
  // the file.
  if (open->second.append) position = contents.size();
  const std::uint64_t end = position + bytes.size();
  // Only new bytes count against the limit: a 10-byte file written with 10 bytes at position 4
  // grows by 4. On NoSpaceLeft nothing is stored and the position stays.
  const std::uint64_t growth = end > contents.size() ? end - contents.size() : 0;
  if (behaviour_.spaceBytes && used() + growth > *behaviour_.spaceBytes) return kNoSpaceLeft;
  if (end > contents.size()) contents.resize(end);
  std::copy(bytes.begin(), bytes.end(), contents.begin() + static_cast<std::ptrdiff_t>(position));
  position = end;
  return kSuccess;
}

// Only file contents count; folders hold none. Called from write with the mutex already held.
std::uint64_t AfcFileSystem::used() const {
  std::uint64_t total = 0;
  for (const auto& [path, node] : nodes_) total += node.data.size();
  return total;
}

// Hands back a copy of the contents; a folder or a missing path gives nullopt.
std::optional<std::vector<std::uint8_t>> AfcFileSystem::file(std::string_view path) const {
  std::lock_guard lock(mutex_);
  const auto node = nodes_.find(normalPath(path));
  if (node == nodes_.end() || node->second.directory) return std::nullopt;
  return node->second.data;
}

bool AfcFileSystem::isDirectory(std::string_view path) const {
  std::lock_guard lock(mutex_);
  const auto node = nodes_.find(normalPath(path));
  return node != nodes_.end() && node->second.directory;
}

void AfcFileSystem::makeDirectory(std::string_view path) {
  std::lock_guard lock(mutex_);
  // The status is dropped, so a file in the way goes unreported.
  makeDirectories(normalPath(path));
}

// The map keeps keys sorted, so the list comes out in path order.
std::vector<std::string> AfcFileSystem::paths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [path, node] : nodes_) out.push_back(path);
  return out;
}

}  // namespace phonesim
