// Feeds arbitrary bytes to the daemon-answer reader and the three answer decoders: every
// input must give a value or a failure, never a crash, a hang or an oversized allocation.
#include <cstdint>
#include <span>

#include "afc/memory_stream.h"
#include "device/link/usbmux.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  afctest::MemoryStream daemon(input);
  while (auto body = device::usbmux::readAnswer(daemon)) {
    (void)device::usbmux::decodeDeviceList(*body);
    (void)device::usbmux::decodePairRecord(*body);
    (void)device::usbmux::decodeResult(*body);
  }
  // The decoders also see the raw bytes, so they are explored without a valid header first.
  (void)device::usbmux::decodeDeviceList(input);
  (void)device::usbmux::decodePairRecord(input);
  return 0;
}
