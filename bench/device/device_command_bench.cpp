// Whole device commands as the window runs them: the program started with "--device-json"
// against the phone simulator, timed from start to exit, with the child's peak memory and
// processor time. The listing is measured beside `ideviceinstaller -l`, an independent client
// of the same protocols, on the same simulated phone when that peer is installed.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "child_run.h"
#include "phonesim/harness/harness.h"

namespace {

using nlohmann::json;

// Runs `command` once per iteration against the simulated `phone`; reports the highest peak
// memory and the mean processor time of the child.
void measure(benchmark::State& state, const json& phone, const std::vector<std::string>& command) {
  phonesim::Simulator sim(phonesim::configWith({phone}), phonesim::Simulator::Listen::Tcp, false);
  long peak = 0;
  double cpuMs = 0;
  for (auto _ : state) {
    const childrun::ChildRun run = childrun::run(command, {"USBMUXD_SOCKET_ADDRESS=" + sim.address()});
    if (!run.exitedZero) return state.SkipWithError("the command failed");
    peak = std::max(peak, run.peakKiB);
    cpuMs += static_cast<double>(run.cpu.count()) / 1000;
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peak);
  state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

json phoneWithApps(int count) {
  json phone = phonesim::trustedPhone("BENCH");
  phone["generatedApps"] = count;
  return phone;
}

void devices(benchmark::State& state) {
  measure(state, phonesim::trustedPhone("BENCH"), {VANTORIX_PROGRAM, "--device-json", "devices"});
}

void apps(benchmark::State& state) {
  measure(state, phoneWithApps(static_cast<int>(state.range(0))), {VANTORIX_PROGRAM, "--device-json", "apps", "BENCH"});
}

void peerApps(benchmark::State& state) {
  const auto peer = childrun::onPath("ideviceinstaller");
  if (!peer) return state.SkipWithError("ideviceinstaller is not installed");
  measure(state, phoneWithApps(static_cast<int>(state.range(0))), {*peer, "-u", "BENCH", "-l"});
}

}  // namespace

BENCHMARK(devices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(apps)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peerApps)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
