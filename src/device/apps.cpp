#include "device/apps.h"

#include <algorithm>

#include "core/bundle.h"
#include "core/lower_case.h"
#include "core/text.h"
#include "device/device.h"
#include "device/discovery.h"
#include "device/link/fields.h"
#include "device/service.h"

namespace device {
namespace {

// The text of a member, taken out of the answer (which is not read again).
std::string takeText(plist::Dict& dict, std::string_view key) {
  const auto it = dict.find(key);
  return it == dict.end() ? std::string() : phoneText(std::move(it->second));
}

std::string takeText(std::optional<plist::Dict>& dict, std::string_view key) {
  return dict ? takeText(*dict, key) : std::string();
}

// What the listing asks the phone for in each entry, and all that is built of its answers;
// the rest of an answer is checked but never built.
const plist::Selection kAppMembers{{{"CFBundleIdentifier"},
                                    {"CFBundleDisplayName"},
                                    {"CFBundleName"},
                                    {"CFBundleShortVersionString"},
                                    {"CFBundleVersion"},
                                    {"iTunesMetadata"}}};
const plist::Selection kAppList{{}, &kAppMembers};
const plist::Selection kListingMembers{{{"Error"}, {"CurrentList", &kAppList}, {"Total"}, {"Status"}}};

}  // namespace

plist::Dict browseRequest() {
  plist::Array attributes;
  for (const plist::Selection::Member& member : kAppMembers.members) attributes.emplace_back(std::string(member.name));
  plist::Dict options{{"ApplicationType", "User"}, {"ReturnAttributes", std::move(attributes)}};
  return plist::Dict{{"Command", "Browse"}, {"ClientOptions", std::move(options)}};
}

core::Expected<plist::Dict> readListingAnswer(Stream& stream) { return read(stream, kListingMembers); }

core::App appFrom(plist::Dict entry) {
  core::App app;
  app.ID = takeText(entry, "CFBundleIdentifier");
  // Each fallback is read only when the text before it is empty.
  app.Name = takeText(entry, "CFBundleDisplayName");
  if (app.Name.empty()) app.Name = takeText(entry, "CFBundleName");
  if (app.Name.empty()) app.Name = app.ID;
  app.Version = takeText(entry, "CFBundleShortVersionString");
  if (app.Version.empty()) app.Version = takeText(entry, "CFBundleVersion");
  auto store = metadata(plist::find(entry, "iTunesMetadata"));
  app.StoreID = takeText(store, "itemId");
  app.StoreVersionID = takeText(store, "softwareVersionExternalIdentifier");
  return app;
}

core::Expected<bool> Listing::take(plist::Dict answer) {
  if (const std::string error = takeText(answer, "Error"); !error.empty())
    return core::fail(core::Error::sentence("iOS не предоставила приложения: " + error));
  if (const auto list = answer.find("CurrentList"); list != answer.end()) {
    if (auto* entries = list->second.get<plist::Array>()) {
      // The phone says how many applications the whole listing holds; taken as a hint (within
      // the limit) the list is made once at its size instead of growing by doubling.
      if (apps_.capacity() == 0) {
        const plist::Value* total = plist::find(answer, "Total");
        const std::int64_t* count = total ? total->get<std::int64_t>() : nullptr;
        if (count && *count > 0) apps_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*count, kMostApps)));
      }
      for (plist::Value& element : *entries) {
        auto* entry = element.get<plist::Dict>();
        if (!entry) continue;
        core::App app = appFrom(std::move(*entry));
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
  std::vector<std::string> keys;
  keys.reserve(apps_.size());
  for (const core::App& app : apps_) keys.push_back(core::lowerCase(app.Name));  // by Unicode's case mapping
  std::vector<std::uint32_t> order(apps_.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // std::string compares as unsigned bytes (char_traits<char>::lt), i.e. UTF-8 byte order.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  keys = {};
  // Applications move into their places one cycle of the permutation at a time, so the list is
  // never held twice.
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    core::App held = std::move(apps_[start]);
    std::uint32_t at = start;
    while (order[at] != start) {
      const std::uint32_t from = order[at];
      apps_[at] = std::move(apps_[from]);
      order[at] = at;
      at = from;
    }
    apps_[at] = std::move(held);
    order[at] = at;
  }
  return std::move(apps_);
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
    auto answer = readListingAnswer(*stream);
    if (!answer) return core::fail(unanswered);
    const auto complete = listing.take(std::move(*answer));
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
