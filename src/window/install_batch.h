// The background half of installing several IPA files: one "install" device command per file
// under one token, each with its own time limit. A failed file does not stop the batch; a
// cancel, a phone that is gone or no longer trusts this computer, or a file that ran out of time
// does. No widgets.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/device_runner.h"
#include "core/cancel.h"
#include "core/error.h"
#include "window/install_plan.h"

namespace window {

// Written by the background step, read by the completion once that step has ended.
struct InstallTally {
  int installed = 0;
  QStringList failures;  // "name: message", in the order they happened
};

// The status line and the bar, handed on from the worker's thread.
using ShowProgress = std::function<void(const QString& text, std::uint64_t done, std::uint64_t total)>;

core::Status installEach(const app::DeviceRunner& runner, const core::Token& token, const std::string& phone,
                         const std::vector<PlannedIpa>& plan, InstallTally& tally, const ShowProgress& show);

}  // namespace window
