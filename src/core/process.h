// Runs one child process to its end under a cancellation token: arguments, extra
// environment, standard input from memory, both outputs captured up to a limit each.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.h"

namespace core {

struct ProcessRequest {
  std::string program;  // UTF-8 path
  std::vector<std::string> arguments;
  // Appended to the inherited environment; each replaces an inherited entry whose name is
  // the same regardless of letter case.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string input;  // written to standard input, which is then closed
  std::size_t outputLimit = 0;  // bytes of standard output kept; the rest is read and dropped
  std::size_t errorLimit = 0;   // the same for standard error
  // Called on the caller's thread with each piece of standard error as it arrives, and with an
  // empty piece about every 10 ms while the child runs (for hand-offs that wait their turn).
  std::function<void(std::string_view)> watchError;
  // Above zero: standard input stays open after `input` while the child runs, and when the
  // token ends the child is asked to stop (`stopInput` is written and input is closed) and
  // killed only when it has not ended within this grace. Zero: input is closed at once and
  // the child is killed as soon as the token ends.
  std::chrono::milliseconds stopGrace{0};
  std::string stopInput;
};

struct ProcessOutcome {
  std::string output;  // first outputLimit bytes of standard output
  std::string error;   // first errorLimit bytes of standard error
  std::size_t outputSeen = 0;  // all bytes the child wrote to standard output
  bool started = false;
  bool cancelled = false;  // the token ended while the child ran; the child was stopped or killed
  int exitCode = -1;
  // The process facility's description of a failure to start, a crash or a non-zero exit;
  // empty after a normal exit with status 0.
  std::string failure;
};

// Blocks until the child has ended and both outputs are drained. The child's window is
// hidden on Windows. Never throws.
ProcessOutcome runProcess(const ProcessRequest& request, const Token& token);

}  // namespace core
