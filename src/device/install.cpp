#include "device/install.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>

#include "core/bytes.h"
#include "core/ipa.h"
#include "core/text.h"
#include "core/utf8.h"
#include "device/link/afc.h"
#include "device/link/openssl.h"
#include "device/device.h"
#include "device/discovery.h"
#include "device/service.h"

namespace device {

namespace {

constexpr std::string_view kTransferFailed = "Не удалось передать IPA на iPhone. Проверьте кабель и свободное место.";
constexpr std::string_view kConnectionLost = "Связь с iPhone прервалась во время установки.";
constexpr std::string_view kRejectedBefore = "iOS отклонила установку: ";
constexpr std::string_view kRejectedAfter = ". Проверьте совместимость IPA и исходный Apple Account.";
constexpr std::string_view kUnfinished = "iOS не завершила установку.";

core::Error sentence(std::string_view text) { return core::Error::sentence(std::string(text)); }

// A fresh name for every installation, so one never writes over an earlier staged file.
core::Expected<std::string> stagingPath() {
  std::array<unsigned char, 16> bytes;
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return core::fail(openssl::failure("RAND_bytes"));
  return std::string(kStagingFolder) + "/vantorix-" + core::hex(bytes) + ".ipa";
}

constexpr std::string_view kStopped = kStoppedText;

// The local file as the upload reads it, telling how much the phone has acknowledged and
// ending the upload early once a stop is asked for: each read comes after the previous
// write's answer.
class WatchedSource final : public afc::Source {
 public:
  WatchedSource(afc::Source& inner, std::uint64_t size, const Channel& channel)
      : inner_(inner), size_(size), channel_(channel) {}

  core::Expected<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (channel_.stop.cancelled()) {
      stopped_ = true;
      return core::fail("stopped");
    }
    channel_.report({"copy", sent_, size_, {}});
    auto got = inner_.read(buffer);
    if (got) sent_ += *got;
    return got;
  }
  bool stopped() const { return stopped_; }

 private:
  afc::Source& inner_;
  std::uint64_t size_;
  const Channel& channel_;
  std::uint64_t sent_ = 0;
  bool stopped_ = false;
};

ServiceStatus statusOf(const plist::Dict& message) {
  ServiceStatus status;
  if (const plist::Value* text = plist::find(message, "Status"); text && text->get<std::string>())
    status.status = std::string(core::cutUtf8(*text->get<std::string>(), kLongestPhoneText));
  if (const plist::Value* percent = plist::find(message, "PercentComplete"); percent && percent->get<std::int64_t>()) {
    const std::int64_t value = *percent->get<std::int64_t>();
    if (value >= 0 && value <= 100) status.percent = static_cast<std::uint64_t>(value);
  }
  return status;
}

core::Error verdictError(const Verdict& verdict) {
  switch (verdict.kind) {
    case Verdict::Rejected: return sentence(std::string(kRejectedBefore) + verdict.error + std::string(kRejectedAfter));
    case Verdict::Unfinished: return sentence(kUnfinished);
    case Verdict::Stopped: return sentence(kStopped);
    default: return sentence(kConnectionLost);
  }
}

// Everything between staging and the verdict; the installation-service stream closes on the
// way out, before the caller removes the staged copy.
core::Expected<Payload> stageAndInstall(const Daemon& daemon, const AttachedDevice& phone, Stream& files, afc::Client& client,
                                       afc::Source& local, std::uint64_t size, const std::string& staging,
                                       const InstallLimits& limits, const Channel& channel) {
  files.setDeadline(Stream::Clock::now() + limits.transfer);
  WatchedSource watched(local, size, channel);
  if (!client.upload(watched, staging)) return core::fail(sentence(watched.stopped() ? kStopped : kTransferFailed));
  channel.report({"copy", size, size, {}});
  if (channel.stop.cancelled()) return core::fail(sentence(kStopped));

  auto proxy = service(daemon, phone, kInstallationService);
  if (!proxy) return core::fail(proxy.error());
  proxy->setDeadline(Stream::Clock::now() + limits.installation);
  if (auto sent = send(*proxy, plist::Dict{{"Command", "Install"},
                                           {"PackagePath", staging},
                                           {"ClientOptions", plist::Dict{}}});
      !sent) {
    return core::fail(sentence(kConnectionLost));  // not the socket's own words
  }
  channel.report({"install", 0, 0, {}});
  const Verdict verdict = awaitVerdict(
      *proxy,
      [&channel](const ServiceStatus& status) {
        channel.report({"install", status.percent.value_or(0), status.percent ? 100u : 0u, status.status});
      },
      channel.stop);
  proxy->close();
  if (verdict.kind != Verdict::Complete) return core::fail(verdictError(verdict));
  return Payload{};
}

// Removes the staged copy within a short bound: over the file-transfer stream when it still
// works, else over a fresh one (the first may have broken with the transfer). Outcomes ignored.
void removeStaged(const Daemon& daemon, const AttachedDevice& phone, Stream& files, afc::Client& client,
                  const std::string& staging, Stream::Clock::duration limit) {
  const auto until = Stream::Clock::now() + limit;
  files.setDeadline(until);
  const auto removed = client.removePath(staging);
  // A status answer means the stream still works: the phone itself refused.
  if (removed || afc::isStatusFailure(removed.error())) return;
  Daemon bounded = daemon;
  bounded.end = std::min(daemon.end, until);
  auto fresh = service(bounded, phone, kFileService);
  if (!fresh) return;
  afc::Client again(*fresh);
  (void)again.removePath(staging);
  again.close();
}

}  // namespace

Verdict awaitVerdict(Stream& proxy, const std::function<void(const ServiceStatus&)>& status, const core::Token& stop) {
  for (int i = 0; i < kInstallMessages; ++i) {
    if (stop.cancelled()) return {Verdict::Stopped, {}};
    const auto message = read(proxy);
    if (!message) return {Verdict::Lost, {}};
    // An error wins over a "Complete" in the same message.
    if (std::string error = phoneText(plist::find(*message, "Error")); !error.empty())
      return {Verdict::Rejected, std::move(error)};
    const plist::Value* text = plist::find(*message, "Status");
    if (text && text->get<std::string>() && *text->get<std::string>() == "Complete") return {Verdict::Complete, {}};
    if (status) status(statusOf(*message));
  }
  return {Verdict::Unfinished, {}};
}

core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path,
                                const InstallLimits& limits, const Channel& channel) {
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
  auto outcome = stageAndInstall(daemon, *phone, *files, client, local, file.size(), *staging, limits, channel);
  if (outcome) {
    (void)client.removePath(*staging);
  } else {
    removeStaged(daemon, *phone, *files, client, *staging, limits.tidy);
  }
  client.close();
  return outcome;
}

core::Expected<Payload> Install(const Daemon& daemon, std::string_view id, std::string_view path,
                                const Channel& channel) {
  return Install(daemon, id, path, InstallLimits{}, channel);
}

}  // namespace device
