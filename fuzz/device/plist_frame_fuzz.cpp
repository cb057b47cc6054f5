// Feeds arbitrary bytes to the plist-frame reader and lockdown's answer decoders.
#include <cstdint>
#include <span>

#include "afc/memory_stream.h"
#include "device/link/frame.h"
#include "device/link/lockdown.h"

// Decodes each frame the reader gives with all three lockdown decoders until no frame comes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  afctest::MemoryStream lockdown(input);
  while (auto body = device::readFrame(lockdown)) {
    (void)device::lockdown::decodeSession(*body);
    (void)device::lockdown::decodeValue(*body);
    (void)device::lockdown::decodeService(*body);
  }
  // A second stream reads the same bytes from the start, now through device::read, until it fails.
  afctest::MemoryStream service(input);
  while (device::read(service)) {
  }
  return 0;
}
