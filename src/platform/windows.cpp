#include "platform/platform.h"

#include <windows.h>

#include <vector>

namespace platform {

std::optional<std::string> executablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return utf8FromPath(std::filesystem::path(std::wstring(buffer.data(), length)));
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::string dataRoot() {
  const DWORD size = GetEnvironmentVariableW(L"AppData", nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"AppData", value.data(), size);
  value.resize(length);
  return utf8FromPath(std::filesystem::path(value));
}

std::string defaultDaemonAddress() { return "127.0.0.1:27015"; }

std::string_view toolFileName() { return "ipatool.exe"; }

}  // namespace platform
