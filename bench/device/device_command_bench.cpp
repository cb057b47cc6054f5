// Whole device commands as the window runs them: the program started with "--device-json"
// against the phone simulator, timed from start to exit, with the child's peak memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phonesim/harness/harness.h"

extern char** environ;

namespace {

using nlohmann::json;

struct Outcome {
  bool succeeded = false;
  long peakKiB = 0;
};

// Runs the program once, its output thrown away; wait4 gives the child's own peak RSS.
Outcome runCommand(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = VANTORIX_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return {};
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, usage.ru_maxrss};
}

void deviceCommand(benchmark::State& state, json phone, std::vector<std::string> arguments) {
  phonesim::Simulator sim(phonesim::configWith({phone}), phonesim::Simulator::Listen::Tcp, false);
  sim.useInThisProcess();
  long peak = 0;
  for (auto _ : state) {
    const Outcome outcome = runCommand(arguments);
    if (!outcome.succeeded) {
      state.SkipWithError("the command failed");
      return;
    }
    peak = std::max(peak, outcome.peakKiB);
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peak);
}

json phoneWithApps(int count) {
  json phone = phonesim::trustedPhone("BENCH");
  phone["generatedApps"] = count;
  return phone;
}

}  // namespace

BENCHMARK_CAPTURE(deviceCommand, devices_one_phone, phonesim::trustedPhone("BENCH"), {"--device-json", "devices"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(deviceCommand, apps_200, phoneWithApps(200), {"--device-json", "apps", "BENCH"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(deviceCommand, apps_20000, phoneWithApps(20000), {"--device-json", "apps", "BENCH"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
