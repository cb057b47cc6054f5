// The demo account: sign-in asks for a two-factor code first (the code is 123456), then keeps
// the account name in the state folder like the real tool; the purchases are the demo phone's
// applications, and downloads of them work once signed in.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fake_ipatool.h"
#include "platform/platform.h"

namespace fake {
namespace {

using json = nlohmann::json;

std::filesystem::path stateFolder() {
  if (const auto state = platform::environment("XDG_STATE_HOME"); state && !state->empty())
    return platform::pathFromUtf8(*state) / "fake-ipatool";
  return platform::pathFromUtf8(platform::environment("HOME").value_or(".")) / ".local" / "state" / "fake-ipatool";
}

std::filesystem::path accountFile() { return stateFolder() / "account.json"; }

json readJson(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? json::parse(in, nullptr, false) : json();
}

std::optional<std::string> signedIn() {
  const json account = readJson(accountFile());
  if (!account.is_object() || !account.contains("email") || !account["email"].is_string()) return std::nullopt;
  return account["email"].get<std::string>();
}

// The purchases of the demo account: the applications of the demo phone, each with the
// version installed there (asked for by its external version identifier) and a newer one.
struct Purchase {
  const char* bundle;
  std::uint64_t id;
  const char* name;
  const char* installed;
  std::uint64_t installedVersionID;  // 0: the phone does not tell
  const char* latest;
};

constexpr Purchase kPurchases[] = {
    {"ru.sberbankmobile", 492224193, "СберБанк", "15.4.0", 866001234, "15.6.1"},
    {"ru.yandex.mobile.navigator", 474500851, "Навигатор", "19.3.1", 865998877, "19.5.0"},
    {"ru.ozon.app.ios", 407804998, "OZON", "18.12", 866112233, "18.15"},
    {"com.vk.vkclient", 564177498, "ВКонтакте", "8.95", 866045566, "8.97"},
    {"ph.telegra.Telegraph", 686449807, "Telegram", "11.2.3", 866077788, "11.4"},
    {"net.whatsapp.WhatsApp", 310633997, "WhatsApp", "24.18.77", 866088899, "24.20.71"},
    {"ru.mts.mymts", 1069830264, "Мой МТС", "9.31.0", 865911122, "9.33.0"},
    {"com.spotify.client", 324684580, "Spotify", "8.9.58", 866099900, "8.9.70"},
    {"ru.gosuslugi.goskey", 1566841924, "Госключ", "2.7.1", 865822233, "2.8.0"},
    {"com.google.chrome.ios", 535886823, "Chrome", "126.0.6478.54", 866033344, "127.0.6533.77"},
    {"ru.kinopoisk.app", 477718890, "Кинопоиск", "7.4.0", 865944455, "7.6.1"},
    {"com.example.notes", 1000000001, "Заметки Про", "", 0, "3.2.0"},
};

// The demo application one of whose versions the store gives no metadata for.
constexpr std::string_view kFlakyMetadata = "ph.telegra.Telegraph";

std::vector<DemoVersion> versionsOf(const Purchase& purchase) {
  return demoVersions(purchase.id, purchase.installed, purchase.installedVersionID, purchase.latest,
                      purchase.bundle == kFlakyMetadata);
}

// The purchase a request names by "--app-id" or "--bundle-identifier".
const Purchase* namedPurchase(const Request& request) {
  const auto id = request.option("--app-id");
  const auto bundle = request.option("--bundle-identifier");
  for (const Purchase& purchase : kPurchases) {
    if (id ? *id == std::to_string(purchase.id) : bundle && *bundle == purchase.bundle) return &purchase;
  }
  return nullptr;
}

// The two-factor code the demo account expects, as the README says.
constexpr const char* kDemoCode = "123456";

// The purchase list the tool reports, or the one in the file FAKE_IPATOOL_PURCHASES names.
json purchases() {
  if (const auto path = platform::environment("FAKE_IPATOOL_PURCHASES")) {
    const json listed = readJson(platform::pathFromUtf8(*path));
    if (listed.is_array()) return listed;
  }
  json apps = json::array();
  for (const Purchase& purchase : kPurchases)
    apps.push_back({{"bundleID", purchase.bundle}, {"id", purchase.id}, {"name", purchase.name}, {"version", purchase.latest}});
  return apps;
}

// Identifiers come as numbers or as text; both are compared as text.
std::string idText(const json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }

// The package for a purchase: the version whose identifier is asked for when the store lists
// it, else the latest one.
Package packageFor(const json& app, const Request& request) {
  Package package;
  package.bundle = app.value("bundleID", "");
  package.name = app.value("name", package.name);
  package.version = app.value("version", package.version);
  const auto asked = request.option("--external-version-id");
  for (const Purchase& purchase : kPurchases) {
    if (package.bundle != purchase.bundle || !asked) continue;
    for (const DemoVersion& version : versionsOf(purchase))
      if (version.id == *asked) package.version = version.version;
  }
  package.build = package.version;
  package.padding = 48 * 1024;
  return package;
}

Reply success(json object) {
  object["level"] = "info";
  object["success"] = true;
  return Reply{line(object), {}, 0};
}

Reply login(const Request& request) {
  const json credentials = json::parse(request.input, nullptr, false);
  if (!credentials.is_object()) return failure("failed to read credentials from stdin");
  const std::string email = credentials.value("email", "");
  if (email.empty() || credentials.value("password", "").empty()) return failure("email and password are required");
  const std::string code = credentials.value("code", "");
  // Like the real tool, a demand for the code is a prompt that ends the run normally.
  if (code.empty())
    return Reply{line({{"level", "info"}, {"message", "enter the 2FA code sent to a trusted device"}}), {}, 0};
  if (code != kDemoCode) return failure("invalid verification code");

  std::error_code error;
  std::filesystem::create_directories(stateFolder(), error);
  std::ofstream out(accountFile(), std::ios::binary | std::ios::trunc);
  out << json{{"email", email}}.dump();
  if (error || !out) return failure("failed to save the account");
  return success({{"email", email}, {"name", "Demo User"}});
}

Reply download(const Request& request) {
  const auto output = request.option("--output");
  if (!output) return failure("--output is required");
  const json apps = purchases();
  const auto id = request.option("--app-id");
  const auto bundle = request.option("--bundle-identifier");
  if (!id && !bundle) return failure("--app-id or --bundle-identifier is required");
  const auto found = std::find_if(apps.begin(), apps.end(), [&](const json& app) {
    return id ? app.contains("id") && idText(app["id"]) == *id : app.value("bundleID", "") == *bundle;
  });
  if (found == apps.end())
    return failure("app " + (id ? *id : *bundle) + " is not among the account's purchases");
  std::string problem;
  if (!writePackage(*output, packageFor(*found, request), problem))
    return failure("failed to write the package: " + problem);
  return success({{"output", *output}});
}

Reply listVersions(const Request& request) {
  const Purchase* purchase = namedPurchase(request);
  if (!purchase) return failure("app not found");
  json identifiers = json::array();
  for (const DemoVersion& version : versionsOf(*purchase)) identifiers.push_back(version.id);
  return success({{"externalVersionIdentifiers", identifiers}, {"bundleID", purchase->bundle}});
}

Reply versionMetadata(const Request& request) {
  const Purchase* purchase = namedPurchase(request);
  if (!purchase) return failure("app not found");
  const auto asked = request.option("--external-version-id");
  if (!asked) return failure("required flag(s) \"external-version-id\" not set");
  for (const DemoVersion& version : versionsOf(*purchase)) {
    if (version.id != *asked) continue;
    if (version.metadataFails) return failure("failed to read version metadata: unexpected EOF");
    return success({{"externalVersionID", version.id}, {"displayVersion", version.version}, {"releaseDate", version.released}});
  }
  return failure("received error: version not found");
}

}  // namespace

Reply demo(const Request& request) {
  const auto& words = request.words;
  const auto is = [&](std::initializer_list<const char*> expected) {
    return std::equal(expected.begin(), expected.end(), words.begin(), words.end());
  };
  if (words.size() >= 2 && words[0] == "auth" && words[1] == "login") return login(request);
  if (is({"auth", "revoke"})) {
    std::error_code ignored;
    std::filesystem::remove(accountFile(), ignored);
    return success(json::object());
  }

  const auto email = signedIn();
  if (!email) return failure("not logged in");
  if (is({"auth", "info"})) return success({{"email", *email}, {"name", "Demo User"}});
  if (!words.empty() && words[0] == "list-purchases")
    return success({{"apps", request.option("--page").value_or("1") == "1" ? purchases() : json::array()}});
  if (!words.empty() && words[0] == "download") return download(request);
  if (!words.empty() && words[0] == "list-versions") return listVersions(request);
  if (!words.empty() && words[0] == "get-version-metadata") return versionMetadata(request);
  return failure("unknown command");
}

}  // namespace fake
