// The few things that differ between operating systems. Everything else in the program is
// portable; this layer depends on nothing of the program's own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// Paths are UTF-8 text inside the program. A std::filesystem::path built from a plain
// std::string would widen each byte on its own on Windows and garble non-ASCII names.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// Full path of the running executable, in UTF-8; nothing when the system cannot tell.
std::optional<std::string> executablePath();

// The program's arguments after its own name, as UTF-8. Windows hands `main` its arguments in
// the ANSI code page, which loses every letter outside it (a Cyrillic folder name turns into
// question marks); the wide command line keeps them.
std::vector<std::string> arguments(int argc, char** argv);

// Makes standard output carry bytes exactly as written: without it Windows writes every line
// feed as CR LF. Called first thing by programs whose output is a record.
void binaryStandardOutput();

// For the command modes only: when the program has no standard output (on Windows a window
// program typed in a console gets neither a console nor standard handles), it attaches to the
// console of the process that started it, if there is one, and writes there. Output that is
// already redirected to a file, a pipe or a device is left alone. Does nothing elsewhere.
void useParentConsoleWithoutOutput();

// Writes the bytes to standard output and flushes them. On a Windows console the UTF-8 text is
// shown as text in any console code page; everywhere else the bytes go out unchanged.
void writeStandardOutput(std::string_view utf8);

// Reads what has arrived on standard input, waiting for at least one byte, straight from the
// system (no stdio buffer, so a thread may wait here while the process ends). 0 at its end or
// on a failure.
std::size_t readStandardInput(char* buffer, std::size_t size);

// The value of an environment variable as UTF-8; nothing when it is unset. Windows keeps the
// environment as wide text, and its narrow copy is in the ANSI code page.
std::optional<std::string> environment(const char* name);

// Sets a variable of this process's environment (which children inherit) to UTF-8 text, or
// removes it given nothing.
void setEnvironment(const char* name, const std::optional<std::string>& value);

// The per-user folder that holds the program's data folder: %AppData% on Windows. Elsewhere
// AppData when set (tests and the demo point it anywhere), else XDG_DATA_HOME, else
// ~/.local/share. Empty when no such folder can be named.
std::string dataRoot();

// Creates the folder `path` together with every missing parent, each with owner-only
// permission bits (0700) where the system has them. An existing folder is no error.
std::error_code createFolders(const std::filesystem::path& path);

// Where the usbmux daemon listens when USBMUXD_SOCKET_ADDRESS does not say otherwise:
// "host:port" for TCP, anything without a colon for a local socket path.
std::string defaultDaemonAddress();

// USBMUXD_SOCKET_ADDRESS when set and not empty, else defaultDaemonAddress(). Read by the
// device command process once, at its start.
std::string daemonAddress();

// File name of the download tool inside the "tools" folder.
std::string_view toolFileName();

// Moves the file `from` to `to` in one system step that fails when anything already exists
// at `to`, so no file is ever replaced, also one that appeared a moment before. Returns the
// system's error, or nothing on success.
std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the United States English keyboard layout the active one, so a password is typed in
// the layout it was set in; failures are ignored. Only Windows switches; elsewhere it does nothing.
void englishKeyboard();

// The system's own description of `error` as UTF-8 (Windows describes its errors in the
// language of the system, which the standard library hands on in the ANSI code page).
std::string systemMessage(const std::error_code& error);

}  // namespace platform
