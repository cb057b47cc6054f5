#include <cstdio>
#include <string>
#include <vector>

#include "app/device_main.h"
#include "app/self_test.h"
#include "device/link/openssl_start.h"
#include "platform/platform.h"
#include "window/start.h"

#ifndef _WIN32
#include <dlfcn.h>

#include <filesystem>
#endif

namespace {

#ifdef _WIN32
int openWindow(int argc, char** argv) { return window::runWindow(argc, argv); }
#else
// The window module is taken only from the program's own folder: never from the environment,
// the current folder or the library search path.
int openWindow(int argc, char** argv) {
  const auto fail = [](const std::string& what) {
    const char* reason = dlerror();
    const std::string line = "Не удалось загрузить модуль окна" + what + (reason ? std::string(" (") + reason + ")" : "") + ".\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  };
  const auto executable = platform::executablePath();
  if (!executable) return fail(": система не сообщила путь программы");
  const std::filesystem::path module = platform::pathFromUtf8(*executable).parent_path() / VANTORIX_WINDOW_MODULE;
  const std::string named = " «" + platform::utf8FromPath(module) + "»";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(named);
  const auto entry = reinterpret_cast<window::ModuleEntry>(dlsym(handle, window::kModuleEntry));
  if (!entry) return fail(named);
  return entry(argc, argv);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  device::openssl::startWithoutConfiguration();  // before any thread and any other OpenSSL call
  platform::binaryStandardOutput();

  // Only the first argument decides, exactly and case-sensitively.
  const std::vector<std::string> args = platform::arguments(argc, argv);
  const std::string mode = args.empty() ? "" : args.front();
  const bool command = mode == "--device-json" || mode == "--self-test";
  if (command) platform::useParentConsoleWithoutOutput();  // never for the window
  if (mode == "--device-json") return app::deviceMain(std::vector<std::string>(args.begin() + 1, args.end()));
  if (mode == "--self-test") {
    platform::writeStandardOutput(app::selfTestRecord());
    return 0;
  }
  return openWindow(argc, argv);
}
