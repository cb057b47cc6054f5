/*
 * Converts between UTF-8 text and paths through char8_t strings, and picks the usbmux daemon's
 * address.
 */
#include "platform/platform.h"

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string daemonAddress() {
  const auto value = environment("USBMUXD_SOCKET_ADDRESS");
  // An empty variable counts as unset.
  if (value && !value->empty()) return *value;
  return defaultDaemonAddress();
}

}  // namespace platform
