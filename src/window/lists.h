// The window-free rules of the phone and application lists, so they can be tested and
// measured without a window.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "core/records.h"

namespace window {

// "Name · iOS 17.5" in the phone box; the name alone when the system version is empty.
QString phoneText(const core::Phone& phone);

// The history dialog's entry: the joining text is always there, also before an empty version.
QString historyText(const core::Phone& phone);

// Which entry to select after the phone list changed: the last phone with the previous
// selection's ID, else the only phone; nothing otherwise.
std::optional<int> choosePhone(const std::vector<core::Phone>& phones, const std::string& previous);

// The applications whose lower-case "name id" contains the trimmed, lower-cased search text;
// all of them for an empty search. Order kept.
std::vector<core::App> filterApps(const std::vector<core::App>& apps, const QString& search);

// The device details as the information box shows them: "label: value", each followed by an
// empty line, CR LF line breaks.
QString detailsText(const std::vector<core::Detail>& details);

}  // namespace window
