// The installation service's "Install" command: takes the IPA staged over AFC, reads its
// bundle facts and, when the phone's config lets it complete, lists it among the phone's apps.
//
// Knobs, in the phone's config under "install" (all optional):
//   "progress": n           progress messages sent first (default 2)
//   "messages": [{...}]     messages sent after them (JSON as in plistFromJson)
//   "finish": "complete"    install the app and send "Status" "Complete" (the default);
//             "silent"      send nothing more and wait for the client to close
// The phone's faults apply too: "errors": {"Install": text} refuses at once, "delayMs"
// {"Install": n} slows every message, "dropAfterFrames" on this service's channel drops it.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/ipa.h"
#include "phonesim/afc_service.h"
#include "phonesim/service.h"

namespace phonesim {

namespace {

// A staged package copied to a local file for the inspector; removed with this object.
class LocalCopy {
 public:
  explicit LocalCopy(const std::vector<std::uint8_t>& bytes) {
    static std::atomic<unsigned> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("phonesim-install-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++) + ".ipa");
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~LocalCopy() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  LocalCopy(const LocalCopy&) = delete;
  LocalCopy& operator=(const LocalCopy&) = delete;
  std::string utf8() const {
    const auto text = path_.u8string();
    return std::string(text.begin(), text.end());
  }

 private:
  std::filesystem::path path_;
};

plist::Dict rejection(std::string description) {
  return plist::Dict{{"Error", "PackageInspectionFailed"}, {"ErrorDescription", std::move(description)}};
}

// The app's facts as the phone lists them, replacing an earlier copy of the same bundle.
void addApp(Phone& phone, const core::App& app) {
  plist::Dict entry{
      {"CFBundleIdentifier", app.ID},
      {"CFBundleDisplayName", app.Name},
      {"CFBundleName", app.Name},
      {"CFBundleShortVersionString", app.Version},
      {"CFBundleVersion", app.Version},
  };
  std::lock_guard lock(phone.mutex);
  std::erase_if(phone.apps, [&](const plist::Dict& existing) {
    const plist::Value* id = plist::find(existing, "CFBundleIdentifier");
    return id && id->get<std::string>() && *id->get<std::string>() == app.ID;
  });
  phone.apps.push_back(std::move(entry));
}

void handleInstall(ServiceContext& context, const plist::Dict& request) {
  const json config = context.phone.config.value("install", json::object());
  const plist::Value* pathValue = plist::find(request, "PackagePath");
  const std::string* path = pathValue ? pathValue->get<std::string>() : nullptr;
  if (!path) {
    sendMessage(context, rejection("PackagePath missing"), "Install");
    return;
  }
  const auto staged = afcFiles(context.phone).file(*path);
  if (!staged) {
    sendMessage(context, rejection("no package at " + *path), "Install");
    return;
  }
  const auto app = [&] {
    const LocalCopy copy(*staged);
    return core::Inspect(copy.utf8());
  }();
  if (!app) {
    sendMessage(context, rejection(app.error().message), "Install");
    return;
  }

  const Faults& faults = context.phone.faults;
  if (const auto error = faults.error.find("Install"); error != faults.error.end()) {
    sendMessage(context, plist::Dict{{"Error", error->second}, {"ErrorDescription", "Install refused"}}, "Install");
    return;
  }

  const int progress = config.value("progress", 2);
  for (int i = 0; i < progress; ++i) {
    const plist::Dict message{{"Status", "InstallingApplication"},
                              {"PercentComplete", std::int64_t{(i + 1) * 90 / (progress + 1)}}};
    if (!sendMessage(context, message, "Install")) return;
  }
  for (const auto& message : config.value("messages", json::array())) {
    const plist::Value value = plistFromJson(message);
    if (!value.get<plist::Dict>() || !sendMessage(context, *value.get<plist::Dict>(), "Install")) return;
  }

  const std::string finish = config.value("finish", std::string("complete"));
  if (finish == "silent") return stayQuiet(context);
  addApp(context.phone, *app);
  sendMessage(context, plist::Dict{{"Status", "Complete"}}, "Install");
}

const RegisterInstallationCommand registered("Install", handleInstall);

}  // namespace

}  // namespace phonesim
