#include "device/pair.h"

#include <algorithm>
#include <thread>

#include "device/discovery.h"
#include "device/link/fields.h"
#include "device/link/frame.h"
#include "device/link/lockdown.h"
#include "device/pair_record.h"

namespace device {
namespace {

using Clock = Stream::Clock;

core::Error sentence(std::string text) { return core::Error::sentence(std::move(text)); }

// The sentences name the phone as it names itself: «%1».
core::Error about(std::string_view text, const std::string& name) {
  std::string out(text);
  if (const auto at = out.find("%1"); at != std::string::npos) out.replace(at, 2, name);
  return sentence(std::move(out));
}

constexpr std::string_view kDenied =
    "На iPhone выбрано «Не доверять». Отключите и снова подключите кабель, чтобы запрос появился снова.";
constexpr std::string_view kNoAnswer = "iPhone не ответил на запрос доверия.";
constexpr std::string_view kRefused = "iPhone «%1» не принял запрос доверия.";
constexpr std::string_view kSilent = "iPhone не отвечает. Отключите и снова подключите кабель.";

// What a phone without trust tells any computer, read on a plain lockdown connection.
struct PhoneFacts {
  std::string publicKey;
  std::string wifiAddress;
  std::string name = "iPhone";
};

std::string textOfValue(const core::Expected<std::optional<plist::Value>>& value) {
  if (!value || !*value) return {};
  if (const auto* text = (*value)->get<std::string>()) return *text;
  if (const auto* data = (*value)->get<plist::Data>()) return std::string(textOf(*data));
  return {};
}

PhoneFacts readFacts(LockdownSession& plain) {
  PhoneFacts facts;
  facts.publicKey = textOfValue(queryValue(plain, "DevicePublicKey", ""));
  if (const auto wifi = queryValue(plain, "WiFiAddress", ""); wifi && *wifi) facts.wifiAddress = phoneText(&**wifi);
  if (const auto name = queryValue(plain, "DeviceName", ""); name && *name) {
    std::string text = phoneText(&**name);
    if (!text.empty()) facts.name = std::move(text);
  }
  return facts;
}

void waitUntil(Clock::time_point moment) {
  const auto now = Clock::now();
  if (moment > now) std::this_thread::sleep_for(moment - now);
}

// Asks the phone again and again until it answers the prompt or the time is up. A phone that
// hangs up between asks is dialled again.
core::Expected<lockdown::PairAnswer> ask(const Daemon& daemon, const AttachedDevice& device, LockdownSession& lockdown,
                                         const NewPairRecord& record, const PhoneFacts& facts,
                                         const Channel& channel, const PairTiming& timing) {
  const auto deadline = std::min(Clock::now() + timing.promptLimit, daemon.end);
  bool locked = false;
  for (;;) {
    lockdown.Connection.setDeadline(deadline);
    core::Expected<std::vector<std::uint8_t>> body = core::fail("");
    if (writeFrame(lockdown.Connection, lockdown::pairRequest(publicPart(record)))) body = readFrame(lockdown.Connection);
    if (body) {
      lockdown::PairAnswer answer = lockdown::decodePair(*body);
      if (answer.Error.empty()) return answer;
      if (answer.Error == "UserDeniedPairing") return core::fail(sentence(std::string(kDenied)));
      locked = answer.Error == "PasswordProtected";
      // Any other refusal ends the pairing; its text is the phone's, not one for a person.
      if (!locked && answer.Error != "PairingDialogResponsePending") return core::fail(about(kRefused, facts.name));
      channel.report(core::Progress{std::string(locked ? kPairLocked : kPairPrompt), 0, 0, facts.name});
    }
    const auto next = Clock::now() + timing.interval;
    if (next >= deadline) break;
    waitUntil(next);
    if (!body) {
      auto again = openLockdown(daemon, device);
      if (!again) return core::fail(sentence(std::string(kSilent)));
      lockdown.Connection = std::move(*again);
    }
  }
  return core::fail(locked ? about(kPairLockedText, facts.name) : sentence(std::string(kNoAnswer)));
}

// A session that starts without a refusal and answers a query: lockdown may accept the start of
// a session it then hangs up on, and it answers public values on a refused one.
bool sessionWorks(const Daemon& daemon, const AttachedDevice& device) {
  auto session = openSession(daemon, device);
  if (!session) return false;
  const bool answered = session->Refusal.empty() && queryValue(*session, "ProductVersion", "").has_value();
  closeSession(*session);
  return answered;
}

core::Status save(const Daemon& daemon, const AttachedDevice& device, const NewPairRecord& record) {
  const auto answer = daemonExchange(daemon, usbmux::savePairRecordRequest(device.SerialNumber, device.DeviceID,
                                                                           wholeRecord(record)));
  if (!answer || !usbmux::decodeResult(*answer))
    return core::fail(sentence("Служба подключения Apple не сохранила доверие iPhone. Перезапустите компьютер и повторите."));
  return {};
}

}  // namespace

core::Expected<Payload> Pair(const Daemon& daemon, std::string_view id, const Channel& channel,
                             PairTiming timing) {
  const auto device = lookup(daemon, id);
  if (!device) return core::fail(device.error());

  // A record that works needs nothing more; one that does not is replaced only after the
  // person forgets it on purpose. A daemon that could not say whether it keeps one has not
  // shown a record that fails.
  const auto existing = readPairRecord(daemon, *device);
  if (!existing && existing.error().kind != core::ErrorKind::NotPaired) return core::fail(sentence(std::string(kSilent)));
  if (existing) {
    if (!sessionWorks(daemon, *device))
      return core::fail(sentence("Сохранённое доверие iPhone не подошло. Нажмите «Забыть этот компьютер» на вкладке "
                                 "«Устройство» и подключите iPhone снова."));
    return Payload{};
  }

  auto stream = openLockdown(daemon, *device);
  if (!stream) return core::fail(sentence(std::string(kSilent)));
  LockdownSession lockdown{std::move(*stream), {}, {}, {}};
  lockdown.Connection.setDeadline(Clock::now() + kConnectionLimit);
  const PhoneFacts facts = readFacts(lockdown);

  const auto buid = daemonExchange(daemon, usbmux::readBUIDRequest());
  const auto systemBUID = buid ? usbmux::decodeBUID(*buid) : core::Expected<std::string>(core::fail(buid.error()));
  if (!systemBUID) return core::fail(sentence("Служба подключения Apple не сообщила идентификатор компьютера."));

  auto record = makePairRecord(facts.publicKey, *systemBUID, facts.wifiAddress);
  if (!record)
    return core::fail(about("iPhone «%1» передал ключ, с которым нельзя подтвердить доверие. Отключите и снова "
                            "подключите кабель.",
                            facts.name));

  auto answer = ask(daemon, *device, lockdown, *record, facts, channel, timing);
  closeSession(lockdown);
  if (!answer) return core::fail(answer.error());
  record->EscrowBag = std::move(answer->EscrowBag);
  if (auto saved = save(daemon, *device, *record); !saved) return core::fail(saved.error());

  if (!sessionWorks(daemon, *device))
    return core::fail(sentence("Доверие подтверждено, но iPhone не открыл сеанс. Отключите и снова подключите кабель."));
  return Payload{};
}

core::Expected<Payload> Unpair(const Daemon& daemon, std::string_view id) {
  const auto device = lookup(daemon, id);
  if (!device) return core::fail(device.error());
  const auto record = readPairRecord(daemon, *device);
  if (!record) {
    if (record.error().kind == core::ErrorKind::NotPaired) return Payload{};
    return core::fail(sentence("Служба подключения Apple не ответила. Перезапустите компьютер и повторите."));
  }

  // The phone forgets first, while the record can still open the session it needs.
  bool forgotten = false;
  if (auto session = openSession(daemon, *device)) {
    if (writeFrame(session->Connection, lockdown::unpairRequest(record->HostID))) {
      const auto body = readFrame(session->Connection);
      forgotten = body && lockdown::decodePair(*body).Error.empty();
    }
    closeSession(*session);
  }

  const auto deleted = daemonExchange(daemon, usbmux::deletePairRecordRequest(device->SerialNumber));
  if (!deleted || !usbmux::decodeResult(*deleted))
    return core::fail(sentence("Служба подключения Apple не удалила доверие iPhone. Перезапустите компьютер и повторите."));
  if (!forgotten)
    return core::fail(sentence("Компьютер забыл iPhone, но iPhone не подтвердил, что забыл этот компьютер."));
  return Payload{};
}

}  // namespace device
