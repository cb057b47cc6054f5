// The background half of a download: the applications one after another under one time
// limit, stopping at the first failure. No widgets; the caller shows the progress lines.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "core/records.h"
#include "store/client.h"

namespace window {

struct DownloadBatch {
  std::vector<core::App> list;  // copied when the operation starts
  std::string saveFolder;
  bool installed = false;  // ask for the version installed on the phone
};

// Written by the background step, read by the completion once that step has ended.
struct DownloadTally {
  int count = 0;     // IPA files saved so far
  std::string last;  // full path of the last one
};

using Progress = std::function<void(const QString&)>;
// Saves one application's IPA and returns its path.
using FetchOne = std::function<core::Expected<std::string>(const core::Token&, const core::App&)>;

// "Загружаем %1… Сохранено: %2" for the application about to be downloaded.
QString downloadingText(const core::App& app, int saved);

// Downloads every application of `batch` in order with the store's Download. `progress`
// receives the status line before each application, on the worker's thread, and then, from a
// thread of its own, the same line with the bytes the tool has received so far (the size of
// the file it writes in the temporary folder). The error counts what was saved.
core::Status downloadBatch(const store::Client& store, const core::Token& token, const DownloadBatch& batch,
                           DownloadTally& tally, const Progress& progress);

// The same walk over `list` with any way of saving one application.
core::Status downloadEach(const core::Token& token, const std::vector<core::App>& list, DownloadTally& tally,
                          const Progress& progress, const FetchOne& fetch);

}  // namespace window
