#include <cstdio>
#include <iostream>
#include <iterator>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "fake_ipatool.h"
#include "platform/platform.h"

namespace fake {
namespace {

// The flags every run carries before its request words.
Request parse(std::vector<std::string> arguments) {
  Request request;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--format" && i + 1 < arguments.size()) ++i;
    else if (arguments[i] != "--non-interactive") request.words.push_back(arguments[i]);
  }
  request.arguments = std::move(arguments);
  return request;
}

std::string readInput() {
  // A terminal is never read: the stand-in must not wait for one.
  if (isatty(fileno(stdin))) return {};
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
// When this process started (Windows reuses process ids at once; Wine all the more, across
// every program of a session).
long long startedAt() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return static_cast<long long>((static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}
#endif

// Tests read back what the tool was given, one line per run. Runs may go at the same time, so
// each line is one write at the end of the file: lines never interleave. Linux appends as one;
// on Windows (the C runtime's append, and Wine's, seek and then write) the runs take turns
// through a lock on a byte far past any line, which readers never touch.
void record(const std::string& path, const Request& request) {
  nlohmann::json entry = {{"args", request.arguments},
                          {"env", wholeEnvironment()},
                          {"stdin", request.input},
                          {"pid", static_cast<long long>(getpid())}};
#ifdef _WIN32
  entry["started"] = startedAt();
#endif
  const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
#ifdef _WIN32
  const HANDLE out = CreateFileW(platform::pathFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  OVERLAPPED turn{};
  turn.OffsetHigh = 0x7fffffff;
  if (LockFileEx(out, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) {
    DWORD written = 0;
    if (SetFilePointerEx(out, LARGE_INTEGER{}, nullptr, FILE_END))
      WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    UnlockFileEx(out, 0, 1, 0, &turn);
  }
  CloseHandle(out);
#else
  std::FILE* out = std::fopen(path.c_str(), "ab");
  if (!out) return;
  std::setvbuf(out, nullptr, _IONBF, 0);
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
#endif
}

}  // namespace

std::optional<std::string> Request::option(std::string_view name) const {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == name) return words[i + 1];
  }
  return std::nullopt;
}

std::string line(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Reply failure(const std::string& error) {
  return Reply{line({{"level", "error"}, {"error", error}, {"success", false}}), {}, 1};
}

void emit(const Reply& reply) {
  std::fwrite(reply.output.data(), 1, reply.output.size(), stdout);
  std::fflush(stdout);
  std::fwrite(reply.error.data(), 1, reply.error.size(), stderr);
  std::fflush(stderr);
}

}  // namespace fake

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  fake::Request request = fake::parse(platform::arguments(argc, argv));
  request.input = fake::readInput();
  if (const auto path = platform::environment("FAKE_IPATOOL_RECORD")) fake::record(*path, request);

  if (const auto scenario = platform::environment("FAKE_IPATOOL_SCENARIO")) return fake::playScenario(*scenario, request);
  const fake::Reply reply = fake::demo(request);
  fake::emit(reply);
  return reply.status;
}
