// Whole device commands as the window runs them: the program started with "--device-json"
// against the phone simulator, timed from start to exit, with the child's peak memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_run.h"
#include "phonesim/harness/harness.h"

namespace {

using nlohmann::json;

void deviceCommand(benchmark::State& state, json phone, std::vector<std::string> arguments) {
  phonesim::Simulator sim(phonesim::configWith({phone}), phonesim::Simulator::Listen::Tcp, false);
  long peak = 0;
  for (auto _ : state) {
    std::vector<std::string> command = {VANTORIX_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const childrun::ChildRun run = childrun::run(std::move(command), {"USBMUXD_SOCKET_ADDRESS=" + sim.address()});
    if (!run.exitedZero) {
      state.SkipWithError("the command failed");
      return;
    }
    peak = std::max(peak, run.peakKiB);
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
