// Installing with progress and installing many: the "install" device command of 100 MiB with
// its progress channel read beside one whose channel is closed, a batch of IPA files as the
// window installs them, and `ideviceinstaller -i` (an independent client of the same
// protocols) on the same simulated phone, once and once per file, when that peer is installed.
// Memory: the high-water mark of this process (the window's side) and, for commands started
// directly, each child's own high-water mark.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/device_runner.h"
#include "child_run.h"
#include "window/install_plan.h"
#include "fake_ipatool.h"
#include "phonesim/harness/harness.h"
#include "window/install_batch.h"

namespace {

using nlohmann::json;

constexpr const char* kSerial = "BENCH-RESTORE";
constexpr std::uint64_t kMiB = 1 << 20;

json benchPhone() {
  json phone = phonesim::trustedPhone(kSerial);
  phone["afc"] = {{"folders", {"/PublicStaging"}}};
  return phonesim::configWith({phone});
}

// `count` IPA files of `mib` MiB each, of different applications.
std::vector<std::string> writeIpas(const phonesim::Simulator& simulator, int count, std::uint64_t mib) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string path = simulator.folder() + "/app" + std::to_string(i) + ".ipa";
    std::string failure;
    if (!fake::writePackage(path, {"com.example.bench" + std::to_string(i), "1.0", "Bench " + std::to_string(i), mib * kMiB}, failure))
      return {};
    paths.push_back(path);
  }
  // Writing the packages is no part of what is measured: the high-water mark starts again here.
  std::ofstream("/proc/self/clear_refs") << "5";
  return paths;
}

long ownPeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Processor time of the children that have ended so far, in milliseconds (for commands the
// runner starts, which childrun cannot watch).
double childrenCpuMs() {
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
  return ms(children.ru_utime) + ms(children.ru_stime);
}

// What the children started through childrun used: each one's own high-water mark (a child's
// ru_maxrss would count this process's memory at the fork too) and processor time.
struct Children {
  long peakKiB = 0;
  double cpuMs = 0;
  void take(const childrun::ChildRun& run) {
    peakKiB = std::max(peakKiB, run.peakKiB);
    cpuMs += static_cast<double>(run.cpu.count()) / 1000;
  }
  void report(benchmark::State& state) const {
    state.counters["child_peak_MiB"] = static_cast<double>(peakKiB) / 1024;
    state.counters["child_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
  }
};

void reportOwnPeak(benchmark::State& state) { state.counters["own_peak_MiB"] = static_cast<double>(ownPeakKiB()) / 1024; }

childrun::ChildRun installWith(const std::string& program, const std::vector<std::string>& words,
                               const phonesim::Simulator& simulator) {
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), words.begin(), words.end());
  return childrun::run(std::move(arguments), {"USBMUXD_SOCKET_ADDRESS=" + simulator.address()});
}

// One install of 100 MiB: the runner reading the channel and pacing events to a sink (on), or
// the same command with its channel closed (off).
void singleInstall(benchmark::State& state, bool progress) {
  phonesim::Simulator simulator(benchPhone(), phonesim::Simulator::Listen::Tcp, false);
  const auto ipa = writeIpas(simulator, 1, 100);
  if (ipa.empty()) return state.SkipWithError("no IPA");
  std::atomic<int> events{0};
  Children children;
  const double cpuBefore = childrenCpuMs();
  for (auto _ : state) {
    if (progress) {
      const app::ProcessDeviceRunner runner(VANTORIX_PROGRAM, simulator.address());
      const auto result = runner.run(core::Token(), app::DeviceRequest::install(kSerial, ipa[0]),
                                     [&](const core::Progress&) { ++events; });
      if (!result) return state.SkipWithError(result.error().message.c_str());
    } else {
      const auto run = installWith(VANTORIX_PROGRAM, {"--device-json", "install", kSerial, ipa[0]}, simulator);
      if (run.output != "{\"success\":true}\n") return state.SkipWithError(run.output.c_str());
      children.take(run);
    }
  }
  state.counters["events"] = benchmark::Counter(events, benchmark::Counter::kAvgIterations);
  if (progress) {
    state.counters["child_cpu_ms"] = benchmark::Counter(childrenCpuMs() - cpuBefore, benchmark::Counter::kAvgIterations);
  } else {
    children.report(state);
  }
  reportOwnPeak(state);
}

void peerInstall(benchmark::State& state) {
  const auto peer = childrun::onPath("ideviceinstaller");
  if (!peer) return state.SkipWithError("ideviceinstaller is not installed");
  phonesim::Simulator simulator(benchPhone(), phonesim::Simulator::Listen::Tcp, false);
  const auto ipa = writeIpas(simulator, 1, 100);
  if (ipa.empty()) return state.SkipWithError("no IPA");
  Children children;
  for (auto _ : state) {
    const auto run = installWith(*peer, {"-u", kSerial, "-i", ipa[0]}, simulator);
    if (!run.exitedZero) return state.SkipWithError("ideviceinstaller failed");
    children.take(run);
  }
  children.report(state);
}

// range(0) files of range(1) MiB as the window installs them: planned, then one command per
// file in one operation, progress shown.
void batchInstall(benchmark::State& state) {
  phonesim::Simulator simulator(benchPhone(), phonesim::Simulator::Listen::Tcp, false);
  const auto paths = writeIpas(simulator, static_cast<int>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
  if (paths.empty()) return state.SkipWithError("no IPA");
  const std::vector<window::PlannedIpa> plan = window::planInstall(paths, {}, core::Token()).install;
  if (plan.size() != paths.size()) return state.SkipWithError("the plan left files out");
  const app::ProcessDeviceRunner runner(VANTORIX_PROGRAM, simulator.address());
  int shown = 0;
  const double cpuBefore = childrenCpuMs();
  for (auto _ : state) {
    window::InstallTally tally;
    const auto status = window::installEach(runner, core::Token(), kSerial, plan, tally,
                                            [&](const QString&, std::uint64_t, std::uint64_t) { ++shown; });
    if (!status || tally.installed != static_cast<int>(plan.size())) return state.SkipWithError("the batch failed");
  }
  state.counters["updates"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
  state.counters["child_cpu_ms"] = benchmark::Counter(childrenCpuMs() - cpuBefore, benchmark::Counter::kAvgIterations);
  reportOwnPeak(state);
}

void peerBatch(benchmark::State& state) {
  const auto peer = childrun::onPath("ideviceinstaller");
  if (!peer) return state.SkipWithError("ideviceinstaller is not installed");
  phonesim::Simulator simulator(benchPhone(), phonesim::Simulator::Listen::Tcp, false);
  const auto paths = writeIpas(simulator, static_cast<int>(state.range(0)), static_cast<std::uint64_t>(state.range(1)));
  if (paths.empty()) return state.SkipWithError("no IPA");
  Children children;
  for (auto _ : state) {
    for (const auto& path : paths) {
      const auto run = installWith(*peer, {"-u", kSerial, "-i", path}, simulator);
      if (!run.exitedZero) return state.SkipWithError("ideviceinstaller failed");
      children.take(run);
    }
  }
  children.report(state);
}

}  // namespace

BENCHMARK_CAPTURE(singleInstall, progress_off, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(singleInstall, progress_on, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(peerInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(batchInstall)->Args({20, 20})->Args({5, 20})->Args({20, 5})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(peerBatch)->Args({20, 20})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
