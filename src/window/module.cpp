// The one symbol the window module exports (all else it links stays hidden).
#include <string_view>

#include "window/start.h"

extern "C" __attribute__((visibility("default"))) int vantorix_window_main(int argc, char** argv) {
  return window::runWindow(argc, argv);
}

// The name the program looks up must be this function's.
static_assert(std::string_view(window::kModuleEntry) == "vantorix_window_main");
