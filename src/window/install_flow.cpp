// Installing an IPA file onto the selected phone.
#include "window/application.h"

namespace window {

void Application::install() {
  if (busy || selected.empty()) return;
  // The install workflow fills this in.
}

}  // namespace window
