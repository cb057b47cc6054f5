// console-launcher PROGRAM [ARGUMENT...]
//
// Owns a console of its own and starts PROGRAM in it the way cmd.exe starts a window program
// typed at its prompt: the program gets no console and no standard handles. After it ends, the
// launcher prints the console's text (UTF-8, one line per console row, trailing blanks cut) to
// its own standard output, which the caller redirects, and ends with the program's exit status.
// A program that writes nothing into the console leaves the text empty.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

void write(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  for (std::size_t done = 0; done < text.size(); done += written)
    if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) || written == 0) return;
}

// The rest of the launcher's own command line, quoting untouched.
const wchar_t* commandAfterOwnName() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
    if (*line == L'"') quoted = !quoted;
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main() {
  const HANDLE report = GetStdHandle(STD_OUTPUT_HANDLE);  // the caller's file or pipe, kept aside
  std::wstring command = commandAfterOwnName();
  if (command.empty()) {
    write(GetStdHandle(STD_ERROR_HANDLE), "usage: console-launcher PROGRAM [ARGUMENT...]\n");
    return 2;
  }

  FreeConsole();
  if (!AllocConsole()) {
    write(GetStdHandle(STD_ERROR_HANDLE), "console-launcher: no console\n");
    return 2;
  }
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  // Rows wide enough that one record stays on one row.
  SetConsoleScreenBufferSize(screen, COORD{1000, 200});

  // A window program gets no console of its own, and without redirection no standard handles.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &process)) {
    write(GetStdHandle(STD_ERROR_HANDLE), "console-launcher: cannot start the program\n");
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::string text;
  if (GetConsoleScreenBufferInfo(screen, &info)) {
    const SHORT rows = info.dwCursorPosition.X > 0 ? info.dwCursorPosition.Y + 1 : info.dwCursorPosition.Y;
    for (SHORT row = 0; row < rows; ++row) {
      std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD read = 0;
      ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
      line.resize(read);
      line.erase(line.find_last_not_of(L' ') + 1);
      text += utf8(line) + "\n";
    }
  }
  write(report, text);
  return static_cast<int>(status);
}
