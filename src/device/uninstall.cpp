#include "device/uninstall.h"

#include <string>

#include "core/bundle.h"
#include "device/discovery.h"
#include "device/install.h"
#include "device/service.h"

namespace device {
namespace {

constexpr std::string_view kConnectionLost = "Связь с iPhone прервалась во время удаления.";

core::Error sentence(std::string text) { return core::Error::sentence(std::move(text)); }

}  // namespace

core::Expected<Payload> Uninstall(const Daemon& daemon, std::string_view id, std::string_view bundle) {
  if (!core::ValidBundle(bundle)) return core::fail(sentence("Не выбрано приложение."));
  const auto phone = lookup(daemon, id);
  if (!phone) return core::fail(phone.error());

  auto proxy = service(daemon, *phone, kInstallationService);  // closed when it goes out of scope
  if (!proxy) return core::fail(proxy.error());
  proxy->setDeadline(Stream::Clock::now() + kUninstallWait);
  const plist::Dict request{
      {"Command", "Uninstall"}, {"ApplicationIdentifier", std::string(bundle)}, {"ClientOptions", plist::Dict{}}};
  // Not the socket's own words: the user learns what was interrupted.
  if (!send(*proxy, request)) return core::fail(sentence(std::string(kConnectionLost)));

  // The messages are read exactly as an installation reads them.
  const Verdict verdict = awaitVerdict(*proxy);
  switch (verdict.kind) {
    case Verdict::Complete: return Payload{};
    case Verdict::Rejected: return core::fail(sentence("iOS не удалила приложение: " + verdict.error + "."));
    case Verdict::Unfinished: return core::fail(sentence("iOS не завершила удаление."));
    default: return core::fail(sentence(std::string(kConnectionLost)));
  }
}

}  // namespace device
