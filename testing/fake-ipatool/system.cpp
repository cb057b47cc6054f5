// The whole environment as UTF-8 text on every system.
#include <cstdlib>
#include <cwchar>

#ifdef _WIN32
#include <windows.h>
#else
extern "C" char** environ;
#endif

#include "fake_ipatool.h"
#include "platform/platform.h"

namespace fake {

#ifdef _WIN32

namespace {
// Passes the zero-terminated wide text through std::filesystem::path so the platform helper turns
// the system's UTF-16 into UTF-8.
std::string utf8(const wchar_t* text) { return platform::utf8FromPath(std::filesystem::path(std::wstring(text))); }
}  // namespace

nlohmann::json wholeEnvironment() {
  nlohmann::json entries = nlohmann::json::object();
  wchar_t* block = GetEnvironmentStringsW();
  // The block holds entries that each end in a zero, and an empty entry ends the block, so
  // stepping by wcslen + 1 lands on the next entry; a null block gives an empty object.
  for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1) {
    const std::string text = utf8(entry);
    const auto equals = text.find('=', 1);  // names like "=C:" start with one
    if (equals != std::string::npos) entries[text.substr(0, equals)] = text.substr(equals + 1);
  }
  if (block) FreeEnvironmentStringsW(block);
  return entries;
}

#else

nlohmann::json wholeEnvironment() {
  nlohmann::json entries = nlohmann::json::object();
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    // An entry with no '=' is skipped, and a later entry with the same name overwrites an earlier
    // one.
    if (equals != std::string::npos) entries[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return entries;
}

#endif

}  // namespace fake
