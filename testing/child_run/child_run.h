// Runs the program as a child for whole-process benchmarks and memory checks, with its own peak
// memory, its time from start to exit and the processor time it used.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace childrun {

struct ChildRun {
  bool exitedZero = false;
  int exitCode = -1;  // -1 when it did not exit normally
  std::string output;  // all of standard output
  long peakKiB = 0;    // the child image's own high-water mark (VmHWM)
  std::chrono::steady_clock::duration elapsed{};
  std::chrono::microseconds cpu{};  // user and system time of the child
};

// arguments[0] is the program; `environment` ("NAME=value") takes precedence over the inherited
// one. Samples the child's high-water mark every millisecond until it
// ends; the mark only grows, so the last sample misses at most the final millisecond.
ChildRun run(std::vector<std::string> arguments, std::vector<std::string> environment = {});

// The full path of `name` on PATH, if it is there (a peer client that may be installed).
std::optional<std::string> onPath(const std::string& name);

}  // namespace childrun
