// How fast an IPA reaches the phone. AFC sends 64 KiB writes, each acknowledged before the
// next, so the loopback socket with that same stop-and-wait pattern is the ceiling; beside it
// the AFC upload through the phone simulator (with and without the service's TLS) and the whole
// "install" device command with the child's peak memory for two IPA sizes.
#include <benchmark/benchmark.h>

#include <asio.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_run.h"
#include "device/link/afc.h"
#include "device/discovery.h"
#include "device/install.h"
#include "device/service.h"
#include "fake_ipatool.h"
#include "phonesim/harness/harness.h"

namespace {

namespace afc = device::afc;
using nlohmann::json;

constexpr const char* kSerial = "BENCH-AFC";
constexpr std::size_t kMiB = 1 << 20;

void reportRate(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The protocol's ceiling: a 48-byte header with 64 KiB of data out, a 48-byte answer back.
void rawStopAndWait(benchmark::State& state) {
  const std::size_t total = static_cast<std::size_t>(state.range(0)) * kMiB;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  asio::ip::tcp::socket server = acceptor.accept();

  std::thread phone([&server] {
    std::vector<std::uint8_t> request(48 + afc::kLargestWrite);
    std::array<std::uint8_t, 48> answer{};
    asio::error_code error;
    while (asio::read(server, asio::buffer(request), error), !error) asio::write(server, asio::buffer(answer), error);
  });
  std::vector<std::uint8_t> request(48 + afc::kLargestWrite, 0x5A);
  std::array<std::uint8_t, 48> answer{};
  for (auto _ : state) {
    for (std::size_t sent = 0; sent < total; sent += afc::kLargestWrite) {
      asio::write(client, asio::buffer(request));
      asio::read(client, asio::buffer(answer));
    }
  }
  client.close();
  phone.join();
  reportRate(state, total);
}

json benchPhone(bool tls) {
  json phone = phonesim::trustedPhone(kSerial);
  phone["serviceTls"] = tls;
  phone["afc"] = {{"folders", {"/PublicStaging"}}};
  return phonesim::configWith({phone});
}

// A source of zeros, so the upload measures the link and not the disk.
class Zeros final : public afc::Source {
 public:
  explicit Zeros(std::size_t size) : left_(size) {}
  core::Expected<std::size_t> read(std::span<std::uint8_t> buffer) override {
    const std::size_t count = std::min(buffer.size(), left_);
    std::fill_n(buffer.begin(), count, std::uint8_t{0});
    left_ -= count;
    return count;
  }

 private:
  std::size_t left_;
};

// The AFC client's upload alone, in this process, through the simulator.
void afcUpload(benchmark::State& state, bool tls) {
  const std::size_t total = static_cast<std::size_t>(state.range(0)) * kMiB;
  phonesim::Simulator simulator(benchPhone(tls), phonesim::Simulator::Listen::Tcp, false);
  const device::Daemon daemon{simulator.address()};
  const auto phone = device::lookup(daemon, kSerial);
  if (!phone) return state.SkipWithError(phone.error().message.c_str());
  auto stream = device::service(daemon, *phone, device::kFileService);
  if (!stream) return state.SkipWithError(stream.error().message.c_str());
  afc::Client client(*stream);
  for (auto _ : state) {
    Zeros source(total);
    if (!client.upload(source, "/PublicStaging/bench.ipa")) return state.SkipWithError("the upload failed");
  }
  reportRate(state, total);
}

// The whole "install" command as the window runs it, IPA of range(0) MiB.
void installCommand(benchmark::State& state) {
  const std::size_t padding = static_cast<std::size_t>(state.range(0)) * kMiB;
  phonesim::Simulator simulator(benchPhone(true), phonesim::Simulator::Listen::Tcp, false);
  const std::string ipa = simulator.folder() + "/bench.ipa";
  std::string failure;
  if (!fake::writePackage(ipa, {"com.example.bench", "1.0", "Bench", padding}, failure))
    return state.SkipWithError(failure.c_str());
  const std::size_t size = std::filesystem::file_size(ipa);

  long peak = 0;
  for (auto _ : state) {
    const childrun::ChildRun run = childrun::run({VANTORIX_PROGRAM, "--device-json", "install", kSerial, ipa},
                                                    {"USBMUXD_SOCKET_ADDRESS=" + simulator.address()});
    if (run.output != "{\"success\":true}\n") return state.SkipWithError(run.output.c_str());
    peak = std::max(peak, run.peakKiB);
  }
  reportRate(state, size);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024;
}

}  // namespace

BENCHMARK(rawStopAndWait)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(afcUpload, tls, true)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(afcUpload, plain, false)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(installCommand)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
