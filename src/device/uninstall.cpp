#include "device/uninstall.h"

#include <string>

#include "core/bundle.h"
#include "device/discovery.h"
#include "device/service.h"

namespace device {
namespace {

constexpr CompletionTexts kUninstallTexts{
    .lost = "Связь с iPhone прервалась во время удаления.",
    .refused = "iOS не удалила приложение: ",
    .refusedEnd = ".",
    .unfinished = "iOS не завершила удаление.",
};

}  // namespace

core::Expected<Payload> Uninstall(const Daemon& daemon, std::string_view id, std::string_view bundle) {
  if (!core::ValidBundle(bundle)) return core::fail(core::Error::sentence("Не выбрано приложение."));
  const auto phone = lookup(daemon, id);
  if (!phone) return core::fail(phone.error());

  auto proxy = service(daemon, *phone, kInstallationService);  // closed when it goes out of scope
  if (!proxy) return core::fail(proxy.error());
  proxy->setDeadline(Stream::Clock::now() + kUninstallWait);
  const auto removed = requestCompletion(*proxy,
                                         plist::Dict{{"Command", "Uninstall"},
                                                     {"ApplicationIdentifier", std::string(bundle)},
                                                     {"ClientOptions", plist::Dict{}}},
                                         kUninstallMessages, kUninstallTexts);
  if (!removed) return core::fail(removed.error());
  return Payload{};
}

}  // namespace device
