// What the window works with, handed in at construction: tests give it a runner over the
// phone simulator and a scripted dialog seam.
#pragma once

#include "app/device_runner.h"
#include "app/history.h"
#include "store/client.h"
#include "window/dialogs.h"

namespace window {

struct Services {
  const app::DeviceRunner& devices;
  const store::Client& store;
  app::History& history;
  Dialogs& dialogs;
};

}  // namespace window
