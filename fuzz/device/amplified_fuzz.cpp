// Every decoder of a phone's or daemon's answer, fed answers up to the largest frame (32 MiB)
// built from a small repeated pattern (amplify.h). Run with -rss_limit_mb=256: no answer the
// frame limits admit may take the device command process past that.
#include <cstdint>
#include <span>
#include <string_view>

#include "amplify.h"
#include "core/text.h"
#include "device/apps.h"
#include "device/link/afc.h"
#include "device/link/fields.h"
#include "device/link/lockdown.h"
#include "device/link/usbmux.h"
#include "device/result.h"
#include "device/service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = fuzzing::amplify(std::span(data, size), 33554432);
  (void)device::usbmux::decodeDeviceList(body);
  (void)device::usbmux::decodePairRecord(body);
  (void)device::lockdown::decodeSession(body);
  (void)device::lockdown::decodeService(body);
  (void)device::afc::infoValue(body, "st_ifmt");
  if (auto value = device::lockdown::decodeValue(body)) (void)device::phoneText(&*value);
  if (auto answer = device::decodeDict(body)) {
    const plist::Value data(plist::Data(body.begin(), body.end()));
    (void)device::metadata(&data);
    device::Listing listing;
    if (listing.take(std::move(*answer))) (void)std::move(listing).sorted();
  }
  return 0;
}
