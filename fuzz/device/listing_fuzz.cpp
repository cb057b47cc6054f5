// Feeds arbitrary bytes as the installation service's answers to a listing: frames are read
// and collected under the listing's checks until one ends it, then the list is sorted.
#include <cstdint>
#include <span>

#include "afc/memory_stream.h"
#include "device/apps.h"
#include "device/link/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  afctest::MemoryStream phone(std::span<const std::uint8_t>(data, size));
  device::Listing listing;
  for (int answers = 0; answers < device::kMostListingAnswers; ++answers) {
    auto answer = device::readListingAnswer(phone);
    if (!answer) return 0;
    const auto complete = listing.take(std::move(*answer));
    if (!complete) return 0;
    if (*complete) break;
  }
  (void)std::move(listing).sorted();
  return 0;
}
