#include "platform/platform.h"

#include <cstdlib>
#include <system_error>

namespace platform {

std::optional<std::string> executablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return utf8FromPath(path);
}

std::string dataRoot() {
  const char* value = std::getenv("AppData");
  return value ? std::string(value) : std::string();
}

std::string defaultDaemonAddress() { return "/var/run/usbmuxd"; }

std::string_view toolFileName() { return "ipatool"; }

}  // namespace platform
