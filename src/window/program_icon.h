// The icon the window shows.
#pragma once

#include <QIcon>

#include <string>

namespace window {

// On Windows the executable's own icon resource, so the window never depends on a file beside
// it; elsewhere the icon file "Вантрикс.ico" in the program's folder. A null icon when there is
// none or it cannot be read: the window then simply has no icon of its own.
QIcon programIcon(const std::string& programFolder);

}  // namespace window
