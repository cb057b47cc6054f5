#include "device/apps.h"

#include <QString>

#include <algorithm>

#include "core/bundle.h"
#include "core/text.h"
#include "device/device.h"
#include "device/discovery.h"
#include "device/link/fields.h"
#include "device/service.h"

namespace device {
namespace {

std::string firstNonEmpty(std::initializer_list<std::string> texts) {
  for (const std::string& text : texts)
    if (!text.empty()) return text;
  return {};
}

std::string textOf(const plist::Dict& dict, std::string_view key) { return phoneText(plist::find(dict, key)); }

std::string textOf(const std::optional<plist::Dict>& dict, std::string_view key) {
  return dict ? textOf(*dict, key) : std::string();
}

std::string lowered(const std::string& name) {
  return QString::fromUtf8(name.data(), static_cast<int>(name.size())).toLower().toStdString();
}

}  // namespace

plist::Dict browseRequest() {
  plist::Array attributes{"CFBundleIdentifier",         "CFBundleDisplayName", "CFBundleName",
                          "CFBundleShortVersionString", "CFBundleVersion",     "iTunesMetadata"};
  plist::Dict options{{"ApplicationType", "User"}, {"ReturnAttributes", std::move(attributes)}};
  return plist::Dict{{"Command", "Browse"}, {"ClientOptions", std::move(options)}};
}

core::App appFrom(const plist::Dict& entry) {
  core::App app;
  app.ID = textOf(entry, "CFBundleIdentifier");
  app.Name = firstNonEmpty({textOf(entry, "CFBundleDisplayName"), textOf(entry, "CFBundleName"), app.ID});
  app.Version = firstNonEmpty({textOf(entry, "CFBundleShortVersionString"), textOf(entry, "CFBundleVersion")});
  const auto store = metadata(plist::find(entry, "iTunesMetadata"));
  app.StoreID = textOf(store, "itemId");
  app.StoreVersionID = textOf(store, "softwareVersionExternalIdentifier");
  return app;
}

core::Expected<bool> Listing::take(const plist::Dict& answer) {
  if (const std::string error = textOf(answer, "Error"); !error.empty())
    return core::fail(core::Error::sentence("iOS не предоставила приложения: " + error));
  if (const plist::Value* list = plist::find(answer, "CurrentList")) {
    if (const auto* entries = list->get<plist::Array>()) {
      for (const plist::Value& element : *entries) {
        const auto* entry = element.get<plist::Dict>();
        if (!entry) continue;
        core::App app = appFrom(*entry);
        if (core::ValidBundle(app.ID)) apps_.push_back(std::move(app));
        // Checked per entry so a hostile answer cannot grow the list far past the limit.
        if (apps_.size() > kMostApps) return core::fail(core::Error::sentence("iPhone передал слишком большой список."));
      }
    }
  }
  const plist::Value* status = plist::find(answer, "Status");
  const std::string* text = status ? status->get<std::string>() : nullptr;
  return text && *text == "Complete";
}

std::vector<core::App> Listing::sorted() && {
  std::vector<std::pair<std::string, core::App>> keyed;
  keyed.reserve(apps_.size());
  for (core::App& app : apps_) keyed.emplace_back(lowered(app.Name), std::move(app));
  // std::string compares as unsigned bytes (char_traits<char>::lt), i.e. UTF-8 byte order.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<core::App> out;
  out.reserve(keyed.size());
  for (auto& [key, app] : keyed) out.push_back(std::move(app));
  return out;
}

core::Expected<Payload> Apps(const Daemon& daemon, std::string_view id) {
  const auto device = lookup(daemon, id);
  if (!device) return core::fail(device.error());
  auto stream = service(daemon, *device, kInstallationService);
  if (!stream) return core::fail(stream.error());
  // A request the phone never took gets the same sentence as an answer it never gave: the
  // socket's own words ("Broken pipe") are not for the user.
  const auto unanswered = core::Error::sentence("iPhone не передал список приложений. Проверьте разблокировку и доверие.");
  if (!send(*stream, browseRequest())) return core::fail(unanswered);

  Listing listing;
  for (int answers = 0; answers < kMostListingAnswers; ++answers) {
    const auto answer = read(*stream);
    if (!answer) return core::fail(unanswered);
    const auto complete = listing.take(*answer);
    if (!complete) return core::fail(complete.error());
    if (*complete) {
      Payload result;
      result.Apps = std::move(listing).sorted();
      return result;
    }
  }
  return core::fail(core::Error::sentence("Список приложений не завершён."));
}

}  // namespace device
