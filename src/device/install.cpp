#include "device/install.h"

#include <openssl/rand.h>

#include <array>

#include "core/bytes.h"
#include "core/ipa.h"
#include "core/text.h"
#include "device/link/afc.h"
#include "device/link/openssl.h"
#include "device/device.h"
#include "device/discovery.h"
#include "device/service.h"

namespace device {

namespace {

constexpr std::string_view kTransferFailed = "Не удалось передать IPA на iPhone. Проверьте кабель и свободное место.";
constexpr CompletionTexts kInstallTexts{
    .lost = "Связь с iPhone прервалась во время установки.",
    .refused = "iOS отклонила установку: ",
    .refusedEnd = ". Проверьте совместимость IPA и исходный Apple Account.",
    .unfinished = "iOS не завершила установку.",
};

core::Error sentence(std::string_view text) { return core::Error::sentence(std::string(text)); }

// A fresh name for every installation, so one never writes over an earlier staged file.
core::Expected<std::string> stagingPath() {
  std::array<unsigned char, 16> bytes;
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return core::fail(openssl::failure("RAND_bytes"));
  return std::string(kStagingFolder) + "/vantorix-" + core::hex(bytes) + ".ipa";
}

// Everything between staging and the verdict; the installation-service stream closes on the
// way out, before the caller removes the staged copy.
core::Expected<Payload> stageAndInstall(const Daemon& daemon, const AttachedDevice& phone, Stream& files, afc::Client& client,
                                       afc::Source& local, const std::string& staging,
                                       const InstallLimits& limits) {
  files.setDeadline(Stream::Clock::now() + limits.transfer);
  if (!client.upload(local, staging)) return core::fail(sentence(kTransferFailed));

  auto proxy = service(daemon, phone, kInstallationService);
  if (!proxy) return core::fail(proxy.error());
  proxy->setDeadline(Stream::Clock::now() + limits.installation);
  const auto verdict = requestCompletion(
      *proxy, plist::Dict{{"Command", "Install"}, {"PackagePath", staging}, {"ClientOptions", plist::Dict{}}},
      kInstallMessages, kInstallTexts);
  proxy->close();
  if (!verdict) return core::fail(verdict.error());
  return Payload{};
}

}  // namespace

core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path,
                                const InstallLimits& limits) {
  // A bad file is refused before the phone is contacted at all; the file checked is the one
  // that is sent.
  core::LocalFile file;
  if (auto app = core::Inspect(path, file); !app) return core::fail(app.error());
  const auto phone = lookup(daemon, id);
  if (!phone) return core::fail(phone.error());

  auto files = service(daemon, *phone, kFileService);  // closed when it goes out of scope
  if (!files) return core::fail(files.error());
  afc::Client client(*files);
  const auto staging = stagingPath();
  if (!staging) return core::fail(staging.error());
  (void)client.makeDirectory(kStagingFolder);  // usually there already

  afc::FileSource local(file);
  auto outcome = stageAndInstall(daemon, *phone, *files, client, local, *staging, limits);
  (void)client.removePath(*staging);
  client.close();
  return outcome;
}

core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path) {
  return Install(daemon, id, path, InstallLimits{});
}

}  // namespace device
