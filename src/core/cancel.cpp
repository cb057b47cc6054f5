/*
 * Tokens are shared states chained to their parents. A stop request reaches descendants through
 * stop callbacks, while deadlines are copied down and only polled.
 */
#include "core/cancel.h"

namespace core {

struct Token::State {
  std::stop_source source;
  std::optional<Clock::time_point> deadline;  // earliest along the chain
  std::shared_ptr<State> parent;               // keeps the chain alive for stop callbacks
  std::optional<std::stop_callback<std::function<void()>>> link;
};

Token::Token() : state_(std::make_shared<State>()) {}

Token::Token(std::shared_ptr<State> state) : state_(std::move(state)) {}

Token Token::derive(std::optional<Clock::duration> limit) const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  child->deadline = state_->deadline;
  if (limit) {
    const auto own = Clock::now() + *limit;
    // Keeps the earlier deadline: a parent ending in 10 seconds with a 35-second limit leaves the
    // child ending in 10.
    if (!child->deadline || own < *child->deadline) child->deadline = own;
  }
  std::stop_source source = child->source;
  // The callback holds a copy of the child's stop source, not the child state, so no cycle forms.
  // It runs at once if the parent is already stopped.
  child->link.emplace(state_->source.get_token(), std::function<void()>([source]() mutable { source.request_stop(); }));
  return Token(std::move(child));
}

void Token::cancel() const { state_->source.request_stop(); }

bool Token::cancelled() const {
  if (state_->source.stop_requested()) return true;
  return state_->deadline && Clock::now() >= *state_->deadline;
}

std::optional<Token::Clock::time_point> Token::deadline() const { return state_->deadline; }

std::optional<Token::Clock::duration> Token::remaining() const {
  if (!state_->deadline) return std::nullopt;
  const auto left = *state_->deadline - Clock::now();
  return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

std::stop_token Token::stopToken() const { return state_->source.get_token(); }

}  // namespace core
