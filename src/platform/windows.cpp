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

std::string systemMessage(const std::error_code& error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || !text) return error.message();
  std::wstring message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  return utf8FromPath(std::filesystem::path(message));
}

void englishKeyboard() {
  if (HKL layout = LoadKeyboardLayoutW(L"00000409", 0)) ActivateKeyboardLayout(layout, 0);
}

std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target itself.
  if (MoveFileW(from.c_str(), to.c_str())) return {};
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

// Folders under the user's profile inherit its owner-only access; there are no mode bits.
std::error_code createFolders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return error;
}

}  // namespace platform
