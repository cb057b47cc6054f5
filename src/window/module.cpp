// The window module's entry point, the one symbol it exports: the libraries linked into the
// module keep theirs hidden.
#include <string_view>

#include "window/start.h"

extern "C" int vantorix_window_main(int argc, char** argv) { return window::runWindow(argc, argv); }

// The name the program looks up must be this function's.
static_assert(std::string_view(window::kModuleEntry) == "vantorix_window_main");
