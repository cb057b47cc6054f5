#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> executablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return utf8FromPath(path);
}

std::vector<std::string> arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void binaryStandardOutput() {}

void useParentConsoleWithoutOutput() {}

void writeStandardOutput(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

std::size_t readStandardInput(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

void setEnvironment(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

// AppData is normally unset here; it still wins so tests and the demo can point it anywhere.
// Otherwise the desktop's own per-user data folder, as the XDG convention names it.
std::string dataRoot() {
  if (std::string value = environment("AppData").value_or(""); !value.empty()) return value;
  if (std::string value = environment("XDG_DATA_HOME").value_or(""); !value.empty() && value.front() == '/') return value;
  if (std::string home = environment("HOME").value_or(""); !home.empty()) return home + "/.local/share";
  return {};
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

// Each missing folder is made owner-only itself, not left to the umask.
std::error_code createFolders(const std::filesystem::path& path) {
  std::filesystem::path partial;
  for (const auto& part : path) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    const std::error_code failure = lastError();
    std::error_code ignored;
    if (!std::filesystem::is_directory(partial, ignored)) return failure;
  }
  return {};
}

}  // namespace platform
