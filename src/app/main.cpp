#include <cstdio>
#include <string>
#include <vector>

#include "app/device_main.h"
#include "app/self_test.h"

int main(int argc, char** argv) {
  // Only the first argument decides, exactly and case-sensitively.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--device-json") return app::deviceMain(std::vector<std::string>(argv + 2, argv + argc));
  if (mode == "--self-test") {
    const std::string record = app::selfTestRecord();
    std::fwrite(record.data(), 1, record.size(), stdout);
    return 0;
  }
  // The window mode comes with the window itself; until then it shows the build facts.
  const std::string record = app::selfTestRecord();
  std::fwrite(record.data(), 1, record.size(), stdout);
  return 0;
}
