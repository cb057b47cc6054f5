// Arguments and environment as UTF-8 text on every system.
#include <cstdlib>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
extern "C" char** environ;
#endif

#include "fake_ipatool.h"
#include "platform/platform.h"

namespace fake {

#ifdef _WIN32

namespace {
std::string utf8(const wchar_t* text) { return platform::utf8FromPath(std::filesystem::path(std::wstring(text))); }
}  // namespace

// The narrow argv of Windows is in the ANSI code page and garbles Cyrillic folder names.
std::vector<std::string> commandLine(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(utf8(wide[i]));
  if (wide) LocalFree(wide);
  return arguments;
}

std::optional<std::string> environment(const char* name) {
  const std::wstring wideName = platform::pathFromUtf8(name).wstring();
  const wchar_t* value = _wgetenv(wideName.c_str());
  if (!value) return std::nullopt;
  return utf8(value);
}

nlohmann::json wholeEnvironment() {
  nlohmann::json entries = nlohmann::json::object();
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1) {
    const std::string text = utf8(entry);
    const auto equals = text.find('=', 1);  // names like "=C:" start with one
    if (equals != std::string::npos) entries[text.substr(0, equals)] = text.substr(equals + 1);
  }
  if (block) FreeEnvironmentStringsW(block);
  return entries;
}

#else

std::vector<std::string> commandLine(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

nlohmann::json wholeEnvironment() {
  nlohmann::json entries = nlohmann::json::object();
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) entries[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return entries;
}

#endif

}  // namespace fake
