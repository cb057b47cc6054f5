// desktop-holder
//
// Under Wine the desktop is a process of its own (explorer.exe /desktop), started by the first
// program of a session that needs a window and handed that program's standard error. It lasts
// while any program uses the desktop, so a test runner reading a test's standard error would
// wait for that pipe until the very last window of the session closes. Started first, away from
// any pipe, the holder makes the desktop the holder's own and keeps it for the session. Prints
// "ready" once the desktop is up; runs until the session ends.
#include <windows.h>

#include <cstdio>

int main() {
  // Asking for the desktop window waits until the desktop process has made it.
  if (!GetDesktopWindow()) return 1;
  // A window of its own (never shown) makes the holder one of the desktop's users.
  if (!CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) return 1;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
