#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// A hard link is created only when the name is free, which gives the same guarantee on file
// systems whose rename cannot refuse to replace.
std::error_code linkThenUnlink(const char* from, const char* to) {
  if (::link(from, to) != 0) return lastError();
  // The file is in place under its new name; a leftover old name is the caller's to clean.
  ::unlink(from);
  return {};
}

}  // namespace

std::string systemMessage(const std::error_code& error) { return error.message(); }

void englishKeyboard() {}

std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP)
    return std::error_code(error, std::generic_category());
  return linkThenUnlink(from.c_str(), to.c_str());
#elif defined(__APPLE__)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return {};
  const int error = errno;
  if (error != ENOTSUP && error != EINVAL) return std::error_code(error, std::generic_category());
  return linkThenUnlink(from.c_str(), to.c_str());
#else
  return linkThenUnlink(from.c_str(), to.c_str());
#endif
}

}  // namespace platform
