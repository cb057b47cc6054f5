// Stands in for the device command process in runner tests. Called as
//   stub --device-json COMMAND [SCENARIO] [SECOND]
// SCENARIO says what to do:
//   echo:TEXT         print TEXT and exit 0
//   exit:N:TEXT       print TEXT and exit N
//   bytes:N           print a valid record padded with spaces to exactly N bytes
//   sleep:MS          sleep, then print a valid record
//   crash             abort without output
//   args              print a record listing the arguments received as details
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::binaryStandardOutput();
  const std::vector<std::string> args = platform::arguments(argc, argv);
  const std::string scenario = args.size() > 2 ? args[2] : "";
  const auto print = [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); };
  const std::string ok = "{\"success\":true}";

  if (scenario.rfind("echo:", 0) == 0) {
    print(scenario.substr(5));
  } else if (scenario.rfind("exit:", 0) == 0) {
    const auto colon = scenario.find(':', 5);
    print(scenario.substr(colon + 1));
    std::fflush(stdout);
    return std::atoi(scenario.substr(5, colon - 5).c_str());
  } else if (scenario.rfind("bytes:", 0) == 0) {
    const std::size_t total = std::strtoull(scenario.c_str() + 6, nullptr, 10);
    std::string text = ok;
    text.resize(total, ' ');
    print(text);
  } else if (scenario.rfind("sleep:", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(scenario.c_str() + 6)));
    print(ok);
  } else if (scenario == "crash") {
    std::abort();
  } else if (scenario == "args") {
    std::string out = "{\"details\":[";
    for (std::size_t i = 0; i < args.size(); ++i) {
      out += std::string(i > 0 ? "," : "") + "{\"label\":\"" + std::to_string(i + 1) + "\",\"value\":\"" + args[i] + "\"}";
    }
    print(out + "],\"success\":true}");
  } else {
    print(ok);
  }
  return 0;
}
