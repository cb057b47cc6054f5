#include "window/download_batch.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "window/progress_text.h"

namespace window {
namespace {

// One limit for the whole list, not for each application.
constexpr std::chrono::minutes kBatchLimit{30};

// The download tool writes into a temporary folder of its own inside the chosen folder
// (".vantorix-…"); its largest file is what has arrived so far.
std::uint64_t receivedSoFar(const std::filesystem::path& folder) {
  std::uint64_t largest = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().u8string().starts_with(u8".vantorix-") || !it->is_directory(error)) continue;
    std::error_code inner;
    for (std::filesystem::directory_iterator file(it->path(), inner); !inner && file != end; file.increment(inner)) {
      std::error_code sized;
      const auto size = file->is_regular_file(sized) ? file->file_size(sized) : 0;
      if (!sized) largest = std::max<std::uint64_t>(largest, size);
    }
  }
  return largest;
}

// Looks at the temporary folder four times a second while one download runs and reports each
// new size; stops and joins when destroyed.
class ReceivedWatch {
 public:
  using Report = std::function<void(std::uint64_t, const TransferMeter&)>;
  ReceivedWatch(const std::string& folder, Report report)
      : thread_([this, folder = platform::pathFromUtf8(folder), report = std::move(report)] {
          TransferMeter meter;
          std::uint64_t shown = 0;
          std::unique_lock lock(mutex_);
          while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; })) {
            const std::uint64_t bytes = receivedSoFar(folder);
            meter.take(bytes, TransferMeter::Clock::now());
            if (bytes == shown) continue;
            shown = bytes;
            report(bytes, meter);
          }
        }) {}
  ~ReceivedWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ReceivedWatch(const ReceivedWatch&) = delete;
  ReceivedWatch& operator=(const ReceivedWatch&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace

QString downloadingText(const core::App& app, int saved) {
  return QStringLiteral("Загружаем %1… Сохранено: %2").arg(QString::fromStdString(app.Name), QString::number(saved));
}

core::Status downloadEach(const core::Token& token, const std::vector<core::App>& list, DownloadTally& tally,
                          const Progress& progress, const FetchOne& fetch) {
  const core::Token limited = token.derive(kBatchLimit);
  for (const core::App& app : list) {
    if (limited.cancelled()) return core::fail("Загрузка остановлена.");
    if (progress) progress(downloadingText(app, tally.count));
    auto saved = fetch(limited, app);
    tally.last = saved ? *saved : std::string();
    if (!saved) return core::fail("Сохранено IPA: " + std::to_string(tally.count) + ". " + saved.error().message);
    ++tally.count;
  }
  return {};  // the limit ends with `limited`
}

core::Status downloadBatch(const store::Client& store, const core::Token& token, const DownloadBatch& batch,
                           DownloadTally& tally, const Progress& progress) {
  return downloadEach(token, batch.list, tally, progress, [&](const core::Token& limited, const core::App& app) {
    const QString head = downloadingText(app, tally.count);
    const ReceivedWatch watch(batch.saveFolder, [&](std::uint64_t bytes, const TransferMeter& meter) {
      if (progress) progress(head + QStringLiteral(" · ") + receivedText(bytes, meter));
    });
    return store.Download(limited, batch.saveFolder, batch.installed, app);
  });
}

}  // namespace window
