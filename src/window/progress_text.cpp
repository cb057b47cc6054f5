/*
 * Makes the status texts of a transfer: TransferMeter turns byte counts sampled over time into a
 * smoothed speed, and InstallLine combines a file's place in a batch with each progress event into
 * one line, passing copy events through its own meter. A meter should be fed the rising byte
 * counts of a single transfer; each new InstallLine starts with a fresh meter.
 */
#include "window/progress_text.h"

#include <cmath>

namespace window {
namespace {

constexpr double kMiB = 1048576.0;
// How fast the speed follows a change: about three quarters of the way within this time.
constexpr double kSmoothingSeconds = 2.0;

double seconds(TransferMeter::Clock::duration span) { return std::chrono::duration<double>(span).count(); }

}  // namespace

void TransferMeter::take(std::uint64_t bytes, Clock::time_point now) {
  if (!start_) {
    // The first sample only marks where the transfer started.
    start_ = last_ = now;
    startBytes_ = lastBytes_ = bytes;
    return;
  }
  const double sinceLast = seconds(now - *last_);
  // Samples with no time passed or fewer bytes are ignored and leave the last sample as it was.
  if (sinceLast <= 0 || bytes < lastBytes_) return;
  if (!speed_) {
    // The first estimate is the average over the first second.
    const double sinceStart = seconds(now - *start_);
    // Samples within the first second do not move last_, so the first estimate spans from the
    // start: 12 MiB after 1.5 s gives 8 MiB/s.
    if (sinceStart < 1.0) return;
    speed_ = static_cast<double>(bytes - startBytes_) / sinceStart;
  } else {
    const double recent = static_cast<double>(bytes - lastBytes_) / sinceLast;
    const double weight = 1.0 - std::exp(-sinceLast / kSmoothingSeconds);
    // Moves the speed part of the way to the latest rate: at 10 MiB/s with 20 MiB/s measured over
    // 0.5 s, the weight is about 0.22 and the speed becomes about 12.2.
    speed_ = *speed_ + weight * (recent - *speed_);
  }
  last_ = now;
  lastBytes_ = bytes;
}

std::optional<double> TransferMeter::bytesPerSecond() const { return speed_; }

// Integer division rounds down: 1 572 864 bytes gives "1".
QString megabytes(std::uint64_t bytes) { return QString::number(bytes / 1048576); }

QString speedText(double bytesPerSecond) {
  return QString::number(bytesPerSecond / kMiB, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
         QStringLiteral(" МБ/с");
}

QString timeLeftText(double left) {
  // Rounded up, negatives as 0; 59.2 s becomes 60 and so "1 мин", 150 s becomes 2.5 minutes,
  // rounded to "3 мин".
  const auto whole = static_cast<long long>(std::ceil(std::max(0.0, left)));
  if (whole < 60) return QStringLiteral("%1 с").arg(whole);
  return QStringLiteral("%1 мин").arg(static_cast<long long>(std::lround(static_cast<double>(whole) / 60.0)));
}

QString InstallLine::head() const {
  // Position 0 marks a single file, shown without "N из M".
  if (position_ == 0) return QStringLiteral("Устанавливаем %1").arg(name_);
  return QStringLiteral("Устанавливаем %1 из %2: %3").arg(position_).arg(count_).arg(name_);
}

QString InstallLine::waiting() const { return head() + QStringLiteral("…"); }

QString InstallLine::line(const core::Progress& event, TransferMeter::Clock::time_point now) {
  // A copy without a known total falls through to the waiting text.
  if (event.step == "copy" && event.total > 0) {
    meter_.take(event.done, now);
    QString text = head() + QStringLiteral(" — копирование %1 из %2 МБ").arg(megabytes(event.done), megabytes(event.total));
    if (const auto speed = meter_.bytesPerSecond(); speed && *speed > 0) {
      // Bytes still to copy divided by the speed: 100 MiB left at 5 MiB/s gives 20 s.
      const double left = static_cast<double>(event.total - event.done) / *speed;
      text += QStringLiteral(", ") + speedText(*speed) + QStringLiteral(", осталось ") + timeLeftText(left);
    }
    return text;
  }
  if (event.step == "install") {
    QString text = head() + QStringLiteral(" — установка на iPhone");
    // Whole percent, rounded down by integer division.
    if (event.total > 0) text += QStringLiteral(", %1 %").arg(event.done * 100 / event.total);
    return text;
  }
  // Any other step shows only the head with an ellipsis.
  return waiting();
}

QString receivedText(std::uint64_t bytes, const TransferMeter& meter) {
  QString text = QStringLiteral("получено %1 МБ").arg(megabytes(bytes));
  // The speed is added only once the meter has a positive estimate.
  if (const auto speed = meter.bytesPerSecond(); speed && *speed > 0) text += QStringLiteral(", ") + speedText(*speed);
  return text;
}

}  // namespace window
