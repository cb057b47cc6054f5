// How far a long device command has got, and the one-line form it travels in on the device
// command process's standard error (its record stays alone on standard output).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {

struct Progress {
  std::string step;         // what runs now: "copy", "install", …
  std::uint64_t done = 0;   // of `total`
  std::uint64_t total = 0;  // 0 when the step cannot be measured
  std::string text;         // optional short text, such as the phone's own status word
  friend bool operator==(const Progress&, const Progress&) = default;
};

using ProgressSink = std::function<void(const Progress&)>;

inline constexpr std::size_t kLongestStep = 32;
inline constexpr std::size_t kLongestProgressText = 200;
// Longer lines on the channel are dropped unread. Room for the longest step and text with every
// character escaped ("\u0001" is six bytes), two numbers and the names around them.
inline constexpr std::size_t kLongestProgressLine = 6 * (kLongestStep + kLongestProgressText) + 128;

// {"progress":{"step":…,"done":…,"total":…,"text":…}} and a line feed; bytes that are not UTF-8
// become U+FFFD, then step and text are cut to their longest lengths, "text" is left out when
// empty. The line reads back as the event it was made of.
std::string progressLine(const Progress& progress);

// The event one line (without its line feed) carries; nothing for any other line, including
// one whose done exceeds its total.
std::optional<Progress> readProgressLine(std::string_view line);

// Splits what arrives on the channel into lines and hands on each event. Holds at most one
// line's worth of bytes, so a flood or a line without end costs nothing more.
class ProgressReader {
 public:
  explicit ProgressReader(ProgressSink sink) : sink_(std::move(sink)) {}
  void take(std::string_view bytes);

 private:
  ProgressSink sink_;
  std::string line_;
  bool skipping_ = false;  // the current line grew too long: dropped up to its end
};

// Hands events on at most once per `interval`: an event that comes sooner waits, replacing any
// that waits already, until tick() finds its turn.
class ProgressPace {
 public:
  using Clock = std::chrono::steady_clock;
  ProgressPace(ProgressSink sink, Clock::duration interval) : sink_(std::move(sink)), interval_(interval) {}
  void take(const Progress& progress);
  void tick();  // hands on the waiting event once its turn has come

 private:
  void pass(const Progress& progress);
  ProgressSink sink_;
  Clock::duration interval_;
  std::optional<Clock::time_point> last_;
  std::optional<Progress> waiting_;
};

}  // namespace core
