// One cancellation token for every wait: a caller cancels, a worker observes. A token derived
// from another is cancelled with it and, when given a time limit, also when that limit ends.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <functional>
#include <stop_token>

namespace core {

class Token {
 public:
  using Clock = std::chrono::steady_clock;

  // A fresh token that only an explicit cancel() ends.
  Token();

  // A token cancelled with this one, and also at `limit` from now when one is given.
  Token derive(std::optional<Clock::duration> limit = std::nullopt) const;

  void cancel() const;

  // True once cancelled, or once the deadline of this token or of any ancestor has passed.
  bool cancelled() const;

  // The earliest deadline of this token and its ancestors, if any.
  std::optional<Clock::time_point> deadline() const;

  // Time left until the deadline (zero once passed); nothing when there is no deadline.
  std::optional<Clock::duration> remaining() const;

  // For stop callbacks (killing a child process, closing a socket). Fires on cancel() or on
  // an ancestor's cancel(), not by itself when a deadline passes: waits poll cancelled().
  std::stop_token stopToken() const;

 private:
  struct State;
  explicit Token(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace core
