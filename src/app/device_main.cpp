/*
 * Turns the words after the device-mode argument into one device operation, runs it against the
 * daemon and prints a single result record. deviceMain is the entry point: it opens the channel
 * only when the parent asked for it, calls deviceCommand, folds the outcome (value or failure)
 * into a record, trims it to kDeviceOutputLimit and writes it in one piece. While the command
 * runs, the channel carries throttled progress lines out on standard error, and a detached thread
 * watches standard input for the stop line.
 */
#include "app/device_main.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/device_request.h"
#include "device/device.h"
#include "device/uninstall.h"
#include "device/pair.h"
#include "platform/platform.h"

namespace app {

core::Expected<device::Payload> deviceCommand(const std::vector<std::string>& words, const std::string& address,
                                              const device::Channel& channel) {
  const auto request = requestFrom(words);
  if (!request) return core::fail(request.error());
  device::Daemon daemon{address};
  // Install keeps its own deadlines, so no daemon deadline is set for it. Every other command gets
  // one from commandLimit, counted from now: for example, Uninstall must finish within 290 s.
  if (request->command != DeviceCommand::Install) daemon.end = std::chrono::steady_clock::now() + commandLimit(request->command);
  switch (request->command) {
    case DeviceCommand::Devices: return device::Scan(daemon);
    case DeviceCommand::Apps: return device::Apps(daemon, request->phone);
    case DeviceCommand::Info: return device::Info(daemon, request->phone);
    case DeviceCommand::Install: return device::Install(daemon, request->phone, request->ipa, channel);
    case DeviceCommand::Uninstall: return device::Uninstall(daemon, request->phone, request->bundle);
    case DeviceCommand::Pair: return device::Pair(daemon, request->phone, channel);
    case DeviceCommand::Unpair: return device::Unpair(daemon, request->phone);
  }
  // Reached only when command holds a value that none of the seven cases above names.
  return core::fail(core::Error::sentence("Неизвестная команда"));
}

core::ProgressSink standardErrorProgress() {
  struct Last {
    std::optional<core::Progress> written;
    std::chrono::steady_clock::time_point at;
  };
  // The state sits behind a shared_ptr, so every copy of the returned sink shares one record of
  // the last line written and when it was written.
  return [last = std::make_shared<Last>()](const core::Progress& event) {
    const auto now = std::chrono::steady_clock::now();
    const core::Progress* before = last->written ? &*last->written : nullptr;
    // For example, done going from 3 to 4 of 10 within 50 ms of the last line is dropped, while
    // reaching 10 of 10 is written at once.
    const bool news = !before || before->step != event.step || before->total != event.total ||
                      before->text != event.text || (event.total != 0 && event.done == event.total);
    if (!news && now - last->at < std::chrono::milliseconds(50)) return;
    last->written = event;
    last->at = now;
    const std::string line = core::progressLine(event);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
}

namespace {

// Waits on standard input for the parent's stop request, on a thread of its own that ends with
// the process.
void listenForStop(const core::Token& stop) {
  std::thread([stop] {
    std::string line;
    std::array<char, 64> piece;
    // Reads until standard input ends or fails, which gives 0. Once the buffer passes 64 bytes it
    // is cut to its last 8, which can still hold any unfinished part of the 5-character stop line.
    while (const std::size_t got = platform::readStandardInput(piece.data(), piece.size())) {
      line.append(piece.data(), got);
      if (line.find(kStopLine) != std::string::npos) {
        stop.cancel();
        return;
      }
      // Anything else is no request; only the tail can still begin one.
      if (line.size() > 64) line.erase(0, line.size() - 8);
    }
  }).detach();
}

}  // namespace

int deviceMain(const std::vector<std::string>& words) {
  device::Channel channel;
  if (platform::environment(kChannelVariable) == "1") {
    listenForStop(channel.stop);
    channel.progress = standardErrorProgress();
  }
  // Argument errors and operation failures both become a record here, so the parent always gets
  // exactly one record.
  device::Result result = device::fold(deviceCommand(words, platform::daemonAddress(), channel));
  device::fit(result, kDeviceOutputLimit);
  std::string record;
  // The record is gathered in memory and written with a single call, so standard output never
  // carries part of one.
  device::writeResult(result, [&record](std::string_view piece) { record.append(piece); });
  platform::writeStandardOutput(record);
  return result.Error.empty() ? 0 : 1;
}

}  // namespace app
