// Feeds arbitrary bytes to Inspect through a file, as a downloaded or picked package arrives.
// Besides surviving every input, an accepted package must carry a valid bundle identifier and
// must read the same way twice.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/bundle.h"
#include "core/ipa.h"
#include "platform/platform.h"

namespace {

// One scratch file per process, removed at exit.
struct Scratch {
  Scratch() : path(std::filesystem::temp_directory_path() / ("vantorix-inspect-fuzz-" + std::to_string(std::random_device()()) + ".ipa")) {}
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  std::ofstream(scratch.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const std::string path = platform::utf8FromPath(scratch.path);
  const auto first = core::Inspect(path);
  if (first && !core::ValidBundle(first->ID)) std::abort();
  if (first && (!first->StoreID.empty() || !first->StoreVersionID.empty())) std::abort();
  const auto second = core::Inspect(path);
  if (first.has_value() != second.has_value()) std::abort();
  if (first ? *first != *second : first.error().message != second.error().message) std::abort();
  return 0;
}
