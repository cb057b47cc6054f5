// Feeds arbitrary bytes to the AFC client as the phone's answers: the packet reader, the
// status table and the file-info parser must turn every input into a value, never a crash.
#include <algorithm>
#include <cstdint>
#include <span>

#include "afc/memory_stream.h"
#include "device/afc.h"

namespace {

// A few bytes of file to upload, so the client walks file info, open, write and close.
class SmallSource final : public device::afc::Source {
 public:
  core::Expected<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (left_ == 0) return std::size_t{0};
    const std::size_t count = std::min(buffer.size(), left_);
    std::fill_n(buffer.begin(), count, std::uint8_t{0x5A});
    left_ -= count;
    return count;
  }

 private:
  std::size_t left_ = 3;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  afctest::MemoryStream answers(input);
  while (auto packet = device::afc::readPacket(answers)) {
    (void)device::afc::answerStatus(*packet);
    (void)device::afc::infoPairs(packet->data);
  }

  afctest::MemoryStream phone(input);
  device::afc::Client client(phone);
  SmallSource source;
  (void)client.makeDirectory("/PublicStaging");
  (void)client.upload(source, "/PublicStaging/f.ipa");
  (void)client.removePath("/PublicStaging/f.ipa");
  return 0;
}
