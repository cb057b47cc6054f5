// What a device command writes beside its record is outside input to the runner: read in
// pieces of any size, it must never crash, and every event handed on must fit its bounds and
// read back the same from its own line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  core::ProgressReader reader([](const core::Progress& event) {
    if (event.step.empty() || event.step.size() > core::kLongestStep || event.text.size() > core::kLongestProgressText ||
        (event.total != 0 && event.done > event.total))
      std::abort();
    const std::string line = core::progressLine(event);
    if (core::readProgressLine(std::string_view(line).substr(0, line.size() - 1)) != event) std::abort();
  });
  // The first byte decides the piece size, so lines split anywhere are read too.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
  for (std::size_t at = 0; at < size; at += piece) reader.take(bytes.substr(at, piece));
  return 0;
}
