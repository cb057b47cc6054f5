#include "window/program_icon.h"

#include <QFileInfo>
#include <QPixmap>

#ifdef _WIN32
#include <windows.h>

// Qt Gui's own conversion of a Windows icon, which it exports for its Windows extras.
QPixmap qt_pixmapFromWinHICON(HICON icon);
#endif

namespace window {

#ifdef _WIN32
QIcon programIcon(const std::string&) {
  // IDI_ICON1 is the name Qt's Windows platform plugin also looks up for its window class.
  QIcon icon;
  const HINSTANCE program = GetModuleHandleW(nullptr);
  for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
    const auto handle = static_cast<HICON>(LoadImageW(program, L"IDI_ICON1", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!handle) continue;
    const QPixmap pixmap = qt_pixmapFromWinHICON(handle);
    DestroyIcon(handle);
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}
#else
QIcon programIcon(const std::string& programFolder) {
  const QString path = QString::fromStdString(programFolder) + QStringLiteral("/Вантрикс.ico");
  if (!QFileInfo(path).isFile()) return {};
  QIcon icon(path);
  return icon.availableSizes().isEmpty() ? QIcon() : icon;
}
#endif

}  // namespace window
