// Which of several chosen IPA files to install, in which order, and why the others are left
// out. No widgets: the plan is made on the operation's worker and checked without a window.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/records.h"

namespace window {

struct PlannedIpa {
  std::string path;
  core::App app;  // as the IPA states it
};

struct LeftOut {
  QString file;    // the file's own name
  QString reason;  // the inspection's message, "уже установлено" or "выбрана версия %1"
};

struct InstallPlan {
  std::vector<PlannedIpa> install;  // sorted by name as the table sorts names
  std::vector<LeftOut> leftOut;     // in the order the files were chosen
};

// Negative, zero or positive as version `a` is lower than, equal to or higher than `b`: the
// texts compared component by component (split at dots) as numbers, missing components 0.
int compareVersions(std::string_view a, std::string_view b);

// Inspects each file and plans: broken files are left out with the inspection's message; of
// several files of one application only the highest version stays; an application whose
// version `installed` (the phone's list) already holds is left out. Stops early, with what it
// has, once `token` ends.
InstallPlan planInstall(const std::vector<std::string>& paths, const std::vector<core::App>& installed,
                        const core::Token& token);

// "file: reason", one line each.
QString leftOutLines(const std::vector<LeftOut>& leftOut);

}  // namespace window
