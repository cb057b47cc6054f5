// The window mode of the program: prepares the data folder, the store client, the history and
// the icon, builds the window and runs its message loop.
#pragma once

namespace window {

// Returns the process's exit status (always 0: failures are shown, not returned).
int runWindow(int argc, char** argv);

}  // namespace window
