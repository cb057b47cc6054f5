// The status-line texts of a running installation or download: sizes in МБ, a smoothed speed
// and the time left. No widgets, so the texts can be checked without a window.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/progress.h"

namespace window {

// Follows the bytes of one transfer and tells its speed, smoothed over a few seconds so it does
// not jump with each block; nothing during the transfer's first second.
class TransferMeter {
 public:
  using Clock = std::chrono::steady_clock;
  void take(std::uint64_t bytes, Clock::time_point now);
  std::optional<double> bytesPerSecond() const;

 private:
  std::optional<Clock::time_point> start_, last_;
  std::uint64_t startBytes_ = 0, lastBytes_ = 0;
  std::optional<double> speed_;
};

// Whole МБ (1 048 576 bytes), rounded down.
QString megabytes(std::uint64_t bytes);
// "21,3 МБ/с": one decimal, a comma.
QString speedText(double bytesPerSecond);
// "27 с" below a minute, else whole minutes: "4 мин".
QString timeLeftText(double seconds);

// The line of one file of an installation. `position` and `count` number the file within a
// batch; a position of 0 means a single file. `meter` follows the copy.
class InstallLine {
 public:
  InstallLine(QString name, int position, int count) : name_(std::move(name)), position_(position), count_(count) {}
  // Before any event.
  QString waiting() const;
  QString line(const core::Progress& event, TransferMeter::Clock::time_point now);

 private:
  QString head() const;
  QString name_;
  int position_;
  int count_;
  TransferMeter meter_;
};

// "получено 123 МБ, 5,2 МБ/с" for a download whose total is unknown.
QString receivedText(std::uint64_t bytes, const TransferMeter& meter);

}  // namespace window
