// Decoding an application list of 20000 entries shaped like the installation service's
// "CurrentList" answers, in both forms the phone may send, also read for a listing's members
// only, and writing it as XML.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "binary_writer.h"
#include "plist/plist.h"
#include "plist/select.h"

namespace {

constexpr int kApps = 20000;

// Vendor names cycle through 97 values and versions through 13, so many texts repeat. Each entry's
// iTunesMetadata is a small XML plist carried as Data bytes, not as a nested dictionary.
plist::Value appList() {
  plist::Array list;
  for (int i = 0; i < kApps; ++i) {
    const std::string n = std::to_string(i);
    const std::string metadata = plist::toXml(plist::Dict{
        {"itemId", 1000000000 + i},
        {"itemName", "Application " + n},
        {"artistName", "Developer " + std::to_string(i % 97)},
        {"softwareVersionExternalIdentifier", 800000000 + i},
        {"bundleShortVersionString", "2." + std::to_string(i % 13)},
    });
    list.push_back(plist::Dict{
        {"CFBundleIdentifier", "com.example.vendor" + std::to_string(i % 97) + ".app" + n},
        {"CFBundleDisplayName", "Приложение " + n},
        {"CFBundleName", "App" + n},
        {"CFBundleShortVersionString", "2." + std::to_string(i % 13)},
        {"CFBundleVersion", std::to_string(100 + i % 50)},
        {"iTunesMetadata", plist::Data(metadata.begin(), metadata.end())},
    });
  }
  return plist::Dict{{"CurrentList", std::move(list)}, {"Status", "BrowsingApplications"}};
}

// Built once and shared, so every benchmark here reads or writes the same value.
const plist::Value& sample() {
  static const plist::Value value = appList();
  return value;
}

// Read must return something that tests false on failure and then offers error(); any failure
// skips the benchmark at once. input_MB reports decimal megabytes.
template <class Read>
void decode(benchmark::State& state, const std::string& bytes, Read read) {
  for (auto _ : state) {
    auto value = read(bytes);
    if (!value) {
      state.SkipWithError(value.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["input_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void DecodeBinaryAppList(benchmark::State& state) {
  // The binary bytes come from the benchmark's own writer, where repeated texts are stored once
  // and referenced.
  static const std::string bytes = toBinary(sample());
  decode(state, bytes, [](const std::string& in) { return plist::parse(in); });
}

void DecodeXmlAppList(benchmark::State& state) {
  static const std::string bytes = plist::toXml(sample());
  decode(state, bytes, [](const std::string& in) { return plist::parse(in); });
}

// The same answer read only for what a listing keeps of it (the metadata stays undecoded).
void SelectXmlAppList(benchmark::State& state) {
  // The selections nest: answer names CurrentList with list, list carries no keys of its own and
  // points at entry, and entry names the three keys kept per application.
  static const plist::Selection entry{{{"CFBundleIdentifier"}, {"CFBundleDisplayName"}, {"iTunesMetadata"}}};
  static const plist::Selection list{{}, &entry};
  static const plist::Selection answer{{{"CurrentList", &list}, {"Status"}}};
  static const std::string bytes = plist::toXml(sample());
  decode(state, bytes, [](const std::string& in) { return plist::parseSelected(in, answer); });
}

void WriteXmlAppList(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    // Serialization is timed whole on each iteration; size keeps the last result's length for the
    // byte rate.
    const std::string xml = plist::toXml(sample());
    size = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(DecodeBinaryAppList)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeXmlAppList)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectXmlAppList)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteXmlAppList)->Unit(benchmark::kMillisecond);

}  // namespace
