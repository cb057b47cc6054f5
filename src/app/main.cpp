#include <QtGlobal>

#include <cstdio>
#include <string>
#include <vector>

#include "app/device_main.h"
#include "app/self_test.h"
#include "platform/platform.h"
#include "window/start.h"

namespace {

// No diagnostic text anywhere: standard output of the device command process carries only its
// record, and nothing is written to a log file.
void discardMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void printSelfTest() {
  const std::string record = app::selfTestRecord();
  std::fwrite(record.data(), 1, record.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  platform::binaryStandardOutput();
  qInstallMessageHandler(discardMessage);

  // Only the first argument decides, exactly and case-sensitively.
  const std::vector<std::string> args = platform::arguments(argc, argv);
  const std::string mode = args.empty() ? "" : args.front();
  if (mode == "--device-json") return app::deviceMain(std::vector<std::string>(args.begin() + 1, args.end()));
  if (mode == "--self-test") {
    printSelfTest();
    return 0;
  }
  return window::runWindow(argc, argv);
}
