// Downloading the IPA of one application or of all of them.
#include "window/application.h"

namespace window {

void Application::download(bool all) {
  if (busy || selected.empty()) return;
  // The download workflow fills this in.
  (void)all;
}

}  // namespace window
