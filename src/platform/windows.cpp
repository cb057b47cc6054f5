#include "platform/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

std::string utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; wide && i < count; ++i) result.push_back(utf8FromWide(wide[i]));
  if (wide) LocalFree(wide);
  return result;
}

void binaryStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

// A standard handle that names something: a file, a pipe, a device or a console. A window
// program started from a console may hold null, or stale values that name nothing.
bool usable(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(ERROR_SUCCESS);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == ERROR_SUCCESS;
}

}  // namespace

void useParentConsoleWithoutOutput() {
  if (usable(GetStdHandle(STD_OUTPUT_HANDLE))) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer or by a program without console
  // The C runtime's streams were set up at start, without a console, and cannot be pointed at it
  // afterwards everywhere (Wine's freopen of CONOUT$ fails); output goes to the handle itself.
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  if (!usable(GetStdHandle(STD_ERROR_HANDLE))) SetStdHandle(STD_ERROR_HANDLE, console);
}

void writeStandardOutput(std::string_view utf8) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (usable(output) && GetConsoleMode(output, &mode)) {
    // A console shows bytes in its own code page (866 on a Russian system): it gets wide text.
    const std::wstring wide = wideFromUtf8(utf8);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(output, wide.data() + done, piece, &written, nullptr) || written == 0) return;
      done += written;
    }
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

std::size_t readStandardInput(char* buffer, std::size_t size) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  if (input == nullptr || input == INVALID_HANDLE_VALUE ||
      !ReadFile(input, buffer, static_cast<DWORD>(size), &got, nullptr))
    return 0;
  return got;
}

std::optional<std::string> environment(const char* name) {
  const std::wstring wideName = wideFromUtf8(name);
  // The first call tells the size including the terminator; an empty value needs no second.
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;  // changed in between; treat as unreadable
  value.resize(length);
  return utf8FromWide(value);
}

void setEnvironment(const char* name, const std::optional<std::string>& value) {
  // The C runtime's call keeps its own copy and the system's in step; an empty value removes.
  _wputenv_s(wideFromUtf8(name).c_str(), value ? wideFromUtf8(*value).c_str() : L"");
}

std::optional<std::string> executablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return utf8FromWide(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::string dataRoot() { return environment("AppData").value_or(""); }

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
  return utf8FromWide(message);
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
