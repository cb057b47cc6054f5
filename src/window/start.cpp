#include "window/start.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/build_config.h"
#include "app/device_runner.h"
#include "app/history.h"
#include "platform/platform.h"
#include "store/client.h"
#include "window/application.h"
#include "window/dialogs.h"
#include "window/main_window.h"
#include "window/program_icon.h"
#include "window/qt_texts.h"

namespace window {
namespace {

// No diagnostic text anywhere: nothing is written to a log file, and the console the program
// may have been started from stays quiet.
void discardMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int runWindow(int argc, char** argv) {
  qInstallMessageHandler(discardMessage);  // before Qt can say anything
  QApplication qt(argc, argv);
  useRussianQtTexts(qt);  // without it Qt's own buttons and menus stay English
  QtDialogs dialogs;

  const std::string root = platform::dataRoot();
  if (root.empty()) {
    dialogs.error(QStringLiteral("Windows не предоставила папку данных пользователя."));
    return 0;
  }
  const std::filesystem::path dataFolder = platform::pathFromUtf8(root) / "Vantorix";
  const std::string folder = platform::utf8FromPath(dataFolder);
  if (const std::error_code error = platform::createFolders(dataFolder)) {
    dialogs.error(QStringLiteral("Не удалось создать папку «%1»: %2.")
                      .arg(QString::fromStdString(folder), QString::fromStdString(platform::systemMessage(error))));
    return 0;
  }

  const auto executable = platform::executablePath();
  if (!executable) {
    dialogs.error(QStringLiteral("Windows не сообщила путь к программе."));
    return 0;
  }
  const std::filesystem::path programFolder = platform::pathFromUtf8(*executable).parent_path();
  const std::string tool =
      platform::utf8FromPath(programFolder / "tools" / platform::pathFromUtf8(platform::toolFileName()));

  const store::Client client{tool, folder, app::kExpectedToolSha256};
  const app::ProcessDeviceRunner runner(*executable);
  app::History history(folder);
  history.load();

  bool workersLeft = false;
  {
    Application application(Services{runner, client, history, dialogs}, folder,
                            programIcon(platform::utf8FromPath(programFolder)));
    application.start();
    application.window->show();
    qt.exec();  // the window mode always ends with 0
    workersLeft = application.runningWorkers() > 0;
  }
  // Workers still out (a scan cannot be cancelled) end with the process; they must not find
  // the runner or the toolkit torn down under them.
  if (workersLeft) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace window
