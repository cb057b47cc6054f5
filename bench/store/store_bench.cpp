// The tool's output at its 2 MiB + 2 MiB bound, and one whole download of a 100 MiB IPA
// through the stand-in (digest check, run, inspection, no-replace save, clean-up).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "store/client.h"
#include "store/output.h"

namespace {

// 2097152 bytes, or 2 MiB; two such streams make the 4 MiB that the benchmarks feed in.
constexpr std::size_t kStream = 2097152;

// A chatty but realistic log: JSON lines, some failures holding addresses, accounts and
// tokens, and plain progress lines between them.
std::string stream(std::size_t size, int salt) {
  std::string text;
  // Four line kinds rotate by (i + salt) % 4, so salt 1 starts the second stream on the failure
  // line instead of the progress JSON. The resize then cuts the last line so the text is exactly
  // size bytes.
  for (int i = 0; text.size() < size; ++i) {
    switch ((i + salt) % 4) {
      case 0: text += "{\"level\":\"info\",\"message\":\"downloading chunk " + std::to_string(i) + "\"}\n"; break;
      case 1:
        text += "{\"level\":\"error\",\"error\":\"request to https://p25-buy.itunes.apple.com/WebObjects/MZBuy.woa?guid=" +
                std::to_string(i) + " failed for me" + std::to_string(i) +
                "@example.com token=abcdef0123456789 dsid: 1234567\",\"success\":false}\n";
        break;
      case 2: text += "Downloading 42% [=========>          ] " + std::to_string(i) + "\n"; break;
      default: text += "{\"error\":\"" + std::string(64, 'Q') + "\",\"n\":" + std::to_string(i) + "}\n";
    }
  }
  text.resize(size);
  return text;
}

const std::string& fullOutput() {
  // Because this is static, the 4 MiB text is generated once for both benchmarks that use it.
  static const std::string output = stream(kStream, 0) + stream(kStream, 1);
  return output;
}

void BM_Objects(benchmark::State& state) {
  const std::string& output = fullOutput();
  for (auto _ : state) benchmark::DoNotOptimize(store::Objects(output));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_Objects)->Unit(benchmark::kMillisecond);

void BM_Diagnostic(benchmark::State& state) {
  const std::string& output = fullOutput();
  for (auto _ : state) benchmark::DoNotOptimize(store::Diagnostic(output));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_Diagnostic)->Unit(benchmark::kMillisecond);

// One object whose error text is 4 MiB of token-like characters and addresses.
void BM_DiagnosticOneHugeError(benchmark::State& state) {
  std::string error;
  while (error.size() < 2 * kStream - 64) error += "https://a.example/" + std::string(40, 'z') + " x@y.example token=" + std::string(30, 'k') + " ";
  const std::string output = nlohmann::json{{"error", error}}.dump();
  for (auto _ : state) benchmark::DoNotOptimize(store::Diagnostic(output));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_DiagnosticOneHugeError)->Unit(benchmark::kMillisecond);

std::string digestOf(const std::filesystem::path& path) {
  // Reads the whole file into memory and returns its SHA-256 as 64 lowercase hex characters, high
  // nibble first. The client is given it beside the tool's path.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (const unsigned char byte : digest) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

void BM_Download100MiB(benchmark::State& state) {
  QTemporaryDir temporary;
  // The temporary folder and everything under it are removed when temporary goes out of scope.
  const std::filesystem::path folder = temporary.path().toStdString();
  std::filesystem::create_directory(folder / "state");
  std::filesystem::create_directory(folder / "out");
  const auto scenario = folder / "scenario.json";
  // One scenario entry, matched on a download, describes the package to produce with 100 << 20 =
  // 104857600 bytes of padding.
  std::ofstream(scenario) << nlohmann::json::array(
      {{{"when", {"download"}}, {"ipa", {{"bundle", "com.example.big"}, {"version", "1.0"}, {"padding", 100 << 20}}}}}).dump();
  ::setenv("FAKE_IPATOOL_SCENARIO", scenario.c_str(), 1);
  ::unsetenv("FAKE_IPATOOL_RECORD");

  store::Client client{FAKE_IPATOOL, (folder / "state").string(), digestOf(FAKE_IPATOOL)};
  const core::App app{"com.example.big", "Big", "1.0", "42", ""};
  for (auto _ : state) {
    const auto saved = client.Download(core::Token(), (folder / "out").string(), false, app);
    if (!saved) {
      state.SkipWithError(saved.error().message.c_str());
      break;
    }
    // Deleting the saved file stays outside the timing. It also clears the way for the next
    // iteration's save, which does not replace an existing file.
    state.PauseTiming();
    std::filesystem::remove(*saved);
    state.ResumeTiming();
  }
  ::unsetenv("FAKE_IPATOOL_SCENARIO");
  // The byte rate counts 104857600 bytes per download, the padding alone, not the saved file's
  // actual size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (100 << 20));
}
BENCHMARK(BM_Download100MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
