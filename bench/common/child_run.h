// Runs the program as a child for whole-process benchmarks, with its own peak memory.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool exitedZero = false;
  std::string output;  // all of standard output
  long peakKiB = 0;    // the child image's own high-water mark (VmHWM)
};

// arguments[0] is the program; `environment` ("NAME=value") takes precedence over the inherited
// one. Samples the child's high-water mark every millisecond until it
// ends; the mark only grows, so the last sample misses at most the final millisecond.
ChildRun runChild(std::vector<std::string> arguments, std::vector<std::string> environment = {});

}  // namespace bench
