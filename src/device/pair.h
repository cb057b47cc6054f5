// Trust between this computer and a phone: "pair" asks the phone to trust the computer (its
// own prompt on its screen) and leaves the new pair record with the usbmux daemon; "unpair"
// makes both sides forget it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/error.h"
#include "device/device.h"
#include "device/link/link.h"
#include "device/result.h"

namespace device {

// How long "pair" keeps asking while the prompt is on the phone's screen (or the phone is
// locked), and how often.
inline constexpr std::chrono::seconds kPairPromptLimit{120};
inline constexpr std::chrono::milliseconds kPairAskInterval{1000};

// What "pair" reports while it waits, as the progress step: the prompt is on the phone's
// screen, or the phone is locked and cannot show it. The event's text is the phone's name as
// the phone tells it.
inline constexpr std::string_view kPairPrompt = "prompt";
inline constexpr std::string_view kPairLocked = "locked";

// What a locked phone needs, «%1» its name; the last word of "pair" when the phone stayed
// locked, and the window's status line while it is.
inline constexpr std::string_view kPairLockedText = "Разблокируйте iPhone «%1», чтобы он показал запрос доверия.";

struct PairTiming {
  std::chrono::steady_clock::duration promptLimit = kPairPromptLimit;
  std::chrono::steady_clock::duration interval = kPairAskInterval;
};

// "pair": a phone whose record works succeeds at once; a phone without a record is asked to
// trust this computer, and the new record is saved at the daemon and tried with a session.
core::Expected<Payload> Pair(const Daemon& daemon, std::string_view id, const Channel& channel,
                             PairTiming timing = {});

// "unpair": lockdown's Unpair inside a session, then the daemon's record is deleted. A phone
// without a record has nothing to forget and succeeds.
core::Expected<Payload> Unpair(const Daemon& daemon, std::string_view id);

}  // namespace device
