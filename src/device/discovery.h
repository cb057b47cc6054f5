// Finding phones: the scan behind "devices" and the lookup every other command starts with.
#pragma once

#include <chrono>
#include <string_view>

#include "core/error.h"
#include "device/link/link.h"
#include "device/result.h"

namespace device {

inline constexpr std::chrono::seconds kScanQueryLimit{5};
// Opening each phone's session is bounded too, so a phone that never answers (its pair record,
// its lockdown) costs the others no more than this.
inline constexpr std::chrono::seconds kScanSessionLimit{5};

// lookup's messages: the daemon cannot be asked; no such phone on the cable. A caller that
// goes on with further commands tells by them that the phone is gone.
inline constexpr std::string_view kNoDaemon = "Служба подключения Apple недоступна.";
inline constexpr std::string_view kPhoneGone = "iPhone отключён. Подключите его кабелем и разблокируйте.";

// The USB entry of the phone whose serial number is exactly `id`.
core::Expected<AttachedDevice> lookup(const Daemon& daemon, std::string_view id);

// Scan with the time for opening each phone's session and for its two queries given (tests
// shorten them). Phones still unasked at the daemon's end are listed with the defaults.
core::Expected<Payload> Scan(const Daemon& daemon, std::chrono::steady_clock::duration sessionLimit,
                             std::chrono::steady_clock::duration queryLimit);

}  // namespace device
