// The installation service's "Install" command: takes the IPA staged over AFC, reads its
// bundle facts and, when the phone's config lets it complete, lists it among the phone's apps
// with the attributes of its Info.plist and the store metadata it came with.
//
// Knobs, in the phone's config under "install" (all optional):
//   "progress": n           progress messages sent first (default 2)
//   "messages": [{...}]     messages sent after them (JSON as in plistFromJson)
//   "finish": "complete"    install the app and send "Status" "Complete" (the default);
//             "silent"      send nothing more and wait for the client to close
// The phone's faults apply too: "errors": {"Install": text} refuses at once, "delayMs"
// {"Install": n} slows every message, "dropAfterFrames" on this service's channel drops it.
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/ipa.h"
#include "phonesim/afc_service.h"
#include "phonesim/service.h"
#include "plist/plist.h"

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

// The bytes of the first entry whose name passes `wanted`, read whole; nothing when there is
// none or the archive cannot be read (the inspector has checked the package already).
template <class Wanted>
std::optional<std::vector<std::uint8_t>> archiveEntry(const std::string& archivePath, Wanted wanted) {
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, nullptr), zip_discard);
  if (!archive) return std::nullopt;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive.get(), index, 0);
    zip_stat_t stat;
    if (!name || !wanted(std::string_view(name)) || zip_stat_index(archive.get(), index, 0, &stat) != 0) continue;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive.get(), index, 0), zip_fclose);
    std::vector<std::uint8_t> bytes(stat.size);
    if (!file || zip_fread(file.get(), bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size()))
      return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

bool isMainInfoPlist(std::string_view name) {
  if (!name.starts_with("Payload/") || !name.ends_with(".app/Info.plist")) return false;
  const std::string_view folder = name.substr(8, name.size() - 8 - 11);
  return folder.find('/') == std::string_view::npos;
}

// The app as the phone lists it once installed: every key of its Info.plist, its type, and
// the store metadata from the request's options or, failing that, from the package itself.
plist::Dict installedApp(const std::string& package, const core::App& app, const plist::Dict& request) {
  plist::Dict entry;
  if (const auto info = archiveEntry(package, isMainInfoPlist)) {
    if (auto value = plist::parse(*info); value && value->get<plist::Dict>()) entry = std::move(*value->get<plist::Dict>());
  }
  entry["CFBundleIdentifier"] = app.ID;
  entry["ApplicationType"] = "User";
  const plist::Value* options = plist::find(request, "ClientOptions");
  const plist::Value* metadata = options ? options->find("iTunesMetadata") : nullptr;
  if (metadata && metadata->get<plist::Data>()) {
    entry["iTunesMetadata"] = *metadata;
  } else if (auto bytes = archiveEntry(package, [](std::string_view name) { return name == "iTunesMetadata.plist"; })) {
    entry["iTunesMetadata"] = plist::Data(std::move(*bytes));
  }
  return entry;
}

// Replaces an earlier copy of the same bundle.
void addApp(Phone& phone, plist::Dict entry) {
  const plist::Value* added = plist::find(entry, "CFBundleIdentifier");
  std::lock_guard lock(phone.mutex);
  std::erase_if(phone.apps, [&](const plist::Dict& existing) {
    const plist::Value* id = plist::find(existing, "CFBundleIdentifier");
    return id && added && *id == *added;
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
  const LocalCopy copy(*staged);
  const auto app = core::Inspect(copy.utf8());
  if (!app) {
    sendMessage(context, rejection(app.error().message), "Install");
    return;
  }

  const Faults& faults = context.phone.faults;
  if (const auto error = faults.error.find("Install"); error != faults.error.end()) {
    sendMessage(context, plist::Dict{{"Error", error->second}, {"ErrorDescription", "Install refused"}}, "Install");
    return;
  }

  if (!playMessages(context, config, "InstallingApplication", "Install")) return;
  addApp(context.phone, installedApp(copy.utf8(), *app, request));
  sendMessage(context, plist::Dict{{"Status", "Complete"}}, "Install");
}

const RegisterInstallationCommand registered("Install", handleInstall);

}  // namespace

}  // namespace phonesim
