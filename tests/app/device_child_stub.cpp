// Stands in for the device command process in runner tests. Called as
//   stub --device-json COMMAND [SCENARIO] [SECOND]
// SCENARIO says what to do:
//   echo:TEXT         print TEXT and exit 0
//   exit:N:TEXT       print TEXT and exit N
//   bytes:N           print a valid record padded with spaces to exactly N bytes
//   sleep:MS          sleep, then print a valid record
//   crash             abort without output
//   args              print a record listing the arguments received as details
//   progress:N        write N progress lines on standard error as fast as it can, then a record
//   garbage           write junk, an endless line and a few bad events on standard error around
//                     one good event, then a record
//   stoppable         wait for "stop" on standard input, write "tidied" into the file SECOND,
//                     then print a record
//   deaf              ignore standard input and sleep for a minute
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/progress.h"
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
  } else if (scenario.rfind("progress:", 0) == 0) {
    const long count = std::atol(scenario.c_str() + 9);
    for (long i = 1; i <= count; ++i) {
      const std::string line = core::progressLine({"copy", static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(count), {}});
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fflush(stderr);
    print(ok);
  } else if (scenario == "garbage") {
    const std::string endless(1 << 20, 'x');  // a line far over the limit, then the good event on the same line
    const std::string junk = "\x01\xff not json\n{\"progress\":{\"step\":\"copy\",\"done\":5,\"total\":2}}\n"
                             "{\"progress\":{\"step\":\"\",\"done\":0,\"total\":0}}\n{\"progress\":7}\n" + endless +
                             core::progressLine({"copy", 1, 2, "x"}) + core::progressLine({"install", 60, 100, "Копируем"}) +
                             "{\"progress\":{\"step\":\"copy\",\"done\":-1,\"total\":2}}";
    std::fwrite(junk.data(), 1, junk.size(), stderr);
    std::fflush(stderr);
    print(ok);
  } else if (scenario == "stoppable") {
    std::string heard;
    char piece[64];
    while (heard.find("stop\n") == std::string::npos) {
      const std::size_t got = platform::readStandardInput(piece, sizeof piece);
      if (got == 0) return 3;
      heard.append(piece, got);
    }
    std::ofstream(platform::pathFromUtf8(args.size() > 3 ? args[3] : "")) << "tidied";
    print("{\"success\":false,\"error\":\"Остановлено.\"}");
    std::fflush(stdout);
    return 1;
  } else if (scenario == "deaf") {
    std::this_thread::sleep_for(std::chrono::minutes(1));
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
