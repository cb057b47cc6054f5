#include "window/download_batch.h"

#include <chrono>

namespace window {
namespace {

// One limit for the whole list, not for each application.
constexpr std::chrono::minutes kBatchLimit{30};

}  // namespace

core::Status downloadEach(const core::Token& token, const std::vector<core::App>& list, DownloadTally& tally,
                          const Progress& progress, const FetchOne& fetch) {
  const core::Token limited = token.derive(kBatchLimit);
  for (const core::App& app : list) {
    if (limited.cancelled()) return core::fail("Загрузка остановлена.");
    if (progress)
      progress(QString::fromUtf8("Загружаем %1… Сохранено: %2")
                   .arg(QString::fromStdString(app.Name), QString::number(tally.count)));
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
    return store.Download(limited, batch.saveFolder, batch.installed, app);
  });
}

}  // namespace window
