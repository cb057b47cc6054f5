// The demo account: sign-in asks for a two-factor code first, then keeps the account name
// in the state folder like the real tool; purchases and downloads work once signed in.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fake_ipatool.h"
#include "platform/platform.h"

namespace fake {
namespace {

using json = nlohmann::json;

std::filesystem::path stateFolder() {
  if (const auto state = environment("XDG_STATE_HOME"); state && !state->empty())
    return platform::pathFromUtf8(*state) / "fake-ipatool";
  return platform::pathFromUtf8(environment("HOME").value_or(".")) / ".local" / "state" / "fake-ipatool";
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

// A few applications, or the list in the file FAKE_IPATOOL_PURCHASES names.
json purchases() {
  if (const auto path = environment("FAKE_IPATOOL_PURCHASES")) {
    const json listed = readJson(platform::pathFromUtf8(*path));
    if (listed.is_array()) return listed;
  }
  return json::array({
      {{"bundleID", "com.example.notes"}, {"id", "1000000001"}, {"name", "Заметки"}, {"version", "2.4.1"}},
      {{"bundleID", "com.example.weather"}, {"id", "1000000002"}, {"name", "Погода"}, {"version", "5.0"}},
      {{"bundleID", "com.example.maps"}, {"id", "1000000003"}, {"name", "Maps"}, {"version", "17.3"}},
  });
}

Reply failure(const std::string& error) { return Reply{line({{"level", "error"}, {"error", error}, {"success", false}}), {}, 1}; }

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
  if (credentials.value("code", "").empty()) return failure("an auth code is required: enter the 2FA code from a trusted device");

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
  Package package;
  if (const auto id = request.option("--app-id")) {
    const auto found = std::find_if(apps.begin(), apps.end(), [&](const json& app) { return app.value("id", "") == *id; });
    if (found == apps.end()) return failure("app " + *id + " is not among the account's purchases");
    package.bundle = found->value("bundleID", "");
    package.version = found->value("version", package.version);
    package.name = found->value("name", package.name);
  } else if (const auto bundle = request.option("--bundle-identifier")) {
    package.bundle = *bundle;
    for (const auto& app : apps) {
      if (app.value("bundleID", "") != *bundle) continue;
      package.version = app.value("version", package.version);
      package.name = app.value("name", package.name);
    }
  } else {
    return failure("--app-id or --bundle-identifier is required");
  }
  std::string problem;
  if (!writePackage(*output, package, problem)) return failure("failed to write the package: " + problem);
  return success({{"output", *output}});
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
  return failure("unknown command");
}

}  // namespace fake
