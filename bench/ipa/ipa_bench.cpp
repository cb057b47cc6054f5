// Inspect on the largest packages its limits allow, and Filename on hostile texts.
#include <benchmark/benchmark.h>

#include "core/filename.h"
#include "core/ipa.h"
#include "crafted_zip.h"
#include "libzip_writer.h"
#include "plist/plist.h"
#include "temp_folder.h"

namespace {

// One temporary folder, created on first use and kept until the program exits, holds every package
// the benchmarks below write.
const ipatest::TempFolder& folder() {
  static const ipatest::TempFolder instance;
  return instance;
}

// Adds ordinary keys a thousand at a time until the XML reaches atLeast bytes. With 0 the loop
// never runs, and only the two identity keys remain.
std::string infoPlist(std::size_t atLeast) {
  plist::Dict info{{"CFBundleIdentifier", "com.example.bench"}, {"CFBundleShortVersionString", "1.0"}};
  // Many ordinary keys, the way a bloated Info.plist grows.
  for (int i = 0; plist::toXml(plist::Value(info)).size() < atLeast; i += 1000) {
    for (int j = i; j < i + 1000; ++j) info["Key" + std::to_string(j)] = "value number " + std::to_string(j);
  }
  return plist::toXml(plist::Value(info));
}

void inspect(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const auto app = core::Inspect(path);
    if (!app) state.SkipWithError(app.error().message.c_str());
    benchmark::DoNotOptimize(app);
  }
}

void InspectHundredThousandEntries(benchmark::State& state) {
  // Because this is static, the 100000-entry archive is crafted and written once, on the first
  // run, outside the timed loop.
  static const std::string path =
      folder().write("many.ipa", ipatest::craftZip(ipatest::manyEntries(100000, infoPlist(0))));
  inspect(state, path);
}
BENCHMARK(InspectHundredThousandEntries)->Unit(benchmark::kMillisecond);

void InspectFourMebibyteInfoPlist(benchmark::State& state) {
  static const std::string path = [] {
    std::string info = infoPlist(4000000);
    // Spaces inserted before the closing dict tag bring the text to exactly 4194304 bytes (4 MiB).
    // This needs the generated text to be no longer than that.
    info.insert(info.find("</dict>"), 4194304 - info.size(), ' ');
    const std::string file = folder().utf8("large-info.ipa");
    ipatest::writeDeflated(file, {{"Payload/Bench.app/Info.plist", info}});
    return file;
  }();
  inspect(state, path);
}
BENCHMARK(InspectFourMebibyteInfoPlist)->Unit(benchmark::kMillisecond);

void FilenameOf(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::Filename({"", text, text, "", ""}));
  }
  // The text fills two of the five fields, so each call handles twice its size.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(2 * text.size()));
}

// Appends whole pieces until there are at least `bytes`, so the result can overshoot. A 3-byte
// piece against 1 MiB gives 349526 pieces, or 1048578 bytes.
std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  return out;
}

constexpr std::size_t kMiB = 1 << 20;
BENCHMARK_CAPTURE(FilenameOf, ordinary, std::string("Мой Дневник: Заметки 2.0 (45)"));
BENCHMARK_CAPTURE(FilenameOf, invalidUtf8, repeated("\xFF\xC0\xED\xA0", kMiB));
BENCHMARK_CAPTURE(FilenameOf, blankRuns, repeated(" \xE3\x80\x80\xC2\xA0\t", kMiB));
BENCHMARK_CAPTURE(FilenameOf, trimSetOnly, repeated(" .-", kMiB));
BENCHMARK_CAPTURE(FilenameOf, forbiddenAndControls, repeated("/\\:*?\"<>|\x01\xC2\x85", kMiB));
BENCHMARK_CAPTURE(FilenameOf, longCyrillic, repeated("Я", kMiB));

}  // namespace
