// Feeds arbitrary bytes to the AFC client as the phone's answers: the packet reader, the
// status table and the file-info parser must turn every input into a value, never a crash.
#include <cstdint>
#include <span>

#include "afc/memory_stream.h"
#include "device/link/afc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  afctest::MemoryStream answers(input);
  while (auto packet = device::afc::readPacket(answers)) {
    (void)device::afc::answerStatus(*packet);
    (void)device::afc::infoValue(packet->data, "st_ifmt");
  }

  afctest::MemoryStream phone(input);
  device::afc::Client client(phone);
  afctest::BytesSource source({1, 2, 3});
  (void)client.makeDirectory("/PublicStaging");
  (void)client.upload(source, "/PublicStaging/f.ipa");
  (void)client.removePath("/PublicStaging/f.ipa");
  return 0;
}
