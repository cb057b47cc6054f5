// The window mode of the program: prepares the data folder, the store client, the history and
// the icon, builds the window and runs its message loop.
#pragma once

namespace window {

// Returns the process's exit status (always 0: failures are shown, not returned).
int runWindow(int argc, char** argv);

// Outside Windows the window lives in a module beside the program, so the device command
// process maps no Qt; the program loads it for the window mode only and calls this function
// of it, which runs runWindow.
using ModuleEntry = int (*)(int argc, char** argv);
inline constexpr const char* kModuleEntry = "vantorix_window_main";

}  // namespace window
