/*
 * Lists and finds phones attached by cable, using the daemon's list of attached devices. lookup
 * returns the USB entry whose serial number matches exactly, and fails with kNoDaemon or
 * kPhoneGone. Scan lists every USB phone first with the defaults "iPhone" and an empty iOS
 * version. While the daemon's end has not passed, it then opens a bounded session for each phone
 * and asks for its name and version. A failed session or query keeps the defaults and does not
 * fail the scan.
 */
#include "device/discovery.h"

#include <algorithm>

#include "core/text.h"
#include "device/device.h"

namespace device {
namespace {

constexpr std::string_view kCable = "USB";

}  // namespace

core::Expected<AttachedDevice> lookup(const Daemon& daemon, std::string_view id) {
  const auto devices = attachedDevices(daemon);
  if (!devices) return core::fail(core::Error::sentence(std::string(kNoDaemon)));
  for (const AttachedDevice& device : *devices) {
    // Only a cable entry counts: the same serial number over another connection type still gives
    // kPhoneGone.
    if (device.SerialNumber == id && device.ConnectionType == kCable) return device;
  }
  return core::fail(core::Error::sentence(std::string(kPhoneGone)));
}

core::Expected<Payload> Scan(const Daemon& daemon, std::chrono::steady_clock::duration sessionLimit,
                             std::chrono::steady_clock::duration queryLimit) {
  const auto devices = attachedDevices(daemon);
  if (!devices)
    return core::fail(core::Error::sentence(
        "Не найден Apple Mobile Device Service. Установите iTunes с сайта Apple и перезапустите компьютер."));
  Payload result;
  for (const AttachedDevice& device : *devices) {
    if (device.ConnectionType != kCable) continue;
    core::Phone& phone = result.Phones.emplace_back(core::Phone{device.SerialNumber, "iPhone", ""});
    // The phone is already listed, so once time runs out the remaining phones keep their defaults
    // and no session is tried.
    if (Stream::Clock::now() >= daemon.end) continue;
    const auto start = Stream::Clock::now();
    Daemon phoneDaemon = daemon;
    phoneDaemon.connectionLimit = sessionLimit;
    // Each phone gets the session limit plus the query limit, cut to the scan's end: with both at
    // 5 seconds, a phone can take at most 10 seconds.
    phoneDaemon.end = std::min(daemon.end, start + sessionLimit + queryLimit);
    auto session = openSession(phoneDaemon, device);
    // A phone whose session does not open stays listed with its defaults.
    if (!session) continue;
    session->Connection.setDeadline(Stream::Clock::now() + queryLimit);
    const auto name = queryValue(*session, "DeviceName", "");
    const auto version = queryValue(*session, "ProductVersion", "");
    closeSession(*session);
    // An empty name the phone gave is kept: only no value at all leaves "iPhone".
    if (name && *name) phone.Name = phoneText(&**name);
    if (version && *version) phone.IOS = phoneText(&**version);
  }
  return result;
}

core::Expected<Payload> Scan(const Daemon& daemon) { return Scan(daemon, kScanSessionLimit, kScanQueryLimit); }

}  // namespace device
