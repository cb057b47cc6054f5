/*
 * Installs a planned list of IPA files one device command at a time, counting successes and
 * collecting per-file failure lines in the caller's tally. Each command's progress events are
 * turned into a status line by a per-file InstallLine and passed to `show` together with the byte
 * counts.
 */
#include "window/install_batch.h"

#include "device/discovery.h"
#include "window/progress_text.h"

namespace window {

// The tally is written in place, so the counts made before an early stop are still there for the
// completion.
core::Status installEach(const app::DeviceRunner& runner, const core::Token& token, const std::string& phone,
                         const std::vector<PlannedIpa>& plan, InstallTally& tally, const ShowProgress& show) {
  const int count = static_cast<int>(plan.size());
  // Adds the count to the reason: with 2 of 5 installed and a cancel, the message is "Установка
  // остановлена. Установлено: 2 из 5."
  const auto stopped = [&](const QString& why) {
    return core::fail(core::Error::sentence(
        (why + QStringLiteral(" Установлено: %1 из %2.").arg(tally.installed).arg(count)).toStdString()));
  };
  for (int i = 0; i < count; ++i) {
    if (token.cancelled()) return stopped(QStringLiteral("Установка остановлена."));
    const PlannedIpa& file = plan[static_cast<std::size_t>(i)];
    const QString name = QString::fromStdString(file.app.Name);
    InstallLine line(name, i + 1, count);
    // From the second file on, the waiting line replaces the previous file's progress; the first
    // file's line is the operation's starting text.
    if (i > 0) show(line.waiting(), 0, 0);
    const auto result = runner.run(token, app::DeviceRequest::install(phone, file.path), [&](const core::Progress& event) {
      show(line.line(event, TransferMeter::Clock::now()), event.done, event.total);
    });
    if (result) {
      ++tally.installed;
      continue;
    }
    // A failure that comes after a cancel is reported as a stop rather than listed as a failed
    // file.
    if (token.cancelled()) return stopped(QStringLiteral("Установка остановлена."));
    const std::string& message = result.error().message;
    // Out of time, no phone to go on with, or a phone that does not trust this computer: the
    // files after this one cannot fare better.
    if (message == app::kStoppedCommand || message == device::kPhoneGone || message == device::kNoDaemon ||
        result.error().kind == core::ErrorKind::NotPaired)
      return stopped(QString::fromStdString(message));
    // Any other failure is recorded and the loop goes on with the next file.
    tally.failures << name + QStringLiteral(": ") + QString::fromStdString(message);
  }
  return {};
}

}  // namespace window
