// "com.apple.mobile.installation_proxy": reads commands one after another and hands each to
// the command registered under its "Command"; "Browse" (the application list) lives here.
#include "phonesim/service.h"

namespace phonesim {
namespace {

constexpr std::string_view kName = "com.apple.mobile.installation_proxy";

// Only the attributes the client asked for, as the phone does.
plist::Dict onlyAsked(const plist::Dict& app, const plist::Array* attributes) {
  // A null list returns every attribute, while an empty list returns an empty dict. Non-string
  // names and attributes the app lacks are skipped.
  if (!attributes) return app;
  plist::Dict out;
  for (const plist::Value& attribute : *attributes) {
    const std::string* name = attribute.get<std::string>();
    if (!name) continue;
    if (const plist::Value* value = plist::find(app, *name)) out[*name] = *value;
  }
  return out;
}

// "User", "System" or "Internal" select apps of that type; "Any", or no type, selects all.
bool ofType(const plist::Dict& app, const plist::Value* wanted) {
  // A type that is not a string counts as "Any".
  const std::string* type = wanted ? wanted->get<std::string>() : nullptr;
  if (!type || *type == "Any") return true;
  const plist::Value* own = plist::find(app, "ApplicationType");
  // Under a specific type, an app with no string ApplicationType is left out.
  return own && own->get<std::string>() && *own->get<std::string>() == *type;
}

void browse(ServiceContext& context, const plist::Dict& request) {
  const json& config = context.phone.config;
  // Clamped to at least 1 so the paging loop always advances; a config value of 0 acts as 1.
  const int perAnswer = std::max(1, config.value("appsPerAnswer", 100));
  const bool completeInLast = config.value("completeInLastAnswer", false);

  const plist::Value* options = plist::find(request, "ClientOptions");
  const plist::Value* asked = options ? options->find("ReturnAttributes") : nullptr;
  const plist::Array* attributes = asked ? asked->get<plist::Array>() : nullptr;
  const plist::Value* type = options ? options->find("ApplicationType") : nullptr;

  std::vector<plist::Dict> apps;
  {
    // Filtering copies the apps under the lock, so sending later does not hold the phone's mutex.
    std::lock_guard lock(context.phone.mutex);
    apps.reserve(context.phone.apps.size());
    for (const plist::Dict& app : context.phone.apps)
      if (ofType(app, type)) apps.push_back(onlyAsked(app, attributes));
  }

  const Faults& faults = context.phone.faults;
  // The fault is checked after gathering but before anything is sent, so a refused Browse gets
  // exactly one error message.
  if (const auto it = faults.error.find("Browse"); it != faults.error.end()) {
    sendMessage(context, plist::Dict{{"Error", it->second}, {"ErrorDescription", "Browse refused"}}, "Browse");
    return;
  }

  const auto total = static_cast<std::int64_t>(apps.size());
  // With 250 apps and 100 per answer, answers start at 0, 100 and 200 with amounts 100, 100 and
  // 50. With no apps the loop never runs and only the closing "Complete" is sent.
  for (std::size_t first = 0; first < apps.size(); first += static_cast<std::size_t>(perAnswer)) {
    const std::size_t last = std::min(apps.size(), first + static_cast<std::size_t>(perAnswer));
    plist::Array part;
    for (std::size_t i = first; i < last; ++i) part.emplace_back(std::move(apps[i]));
    // noComplete overrides completeInLastAnswer, so the last page still says
    // "BrowsingApplications".
    const bool ends = last == apps.size() && completeInLast && !faults.noComplete;
    plist::Dict answer;
    answer["CurrentIndex"] = static_cast<std::int64_t>(first);
    answer["CurrentAmount"] = static_cast<std::int64_t>(last - first);
    answer["Total"] = total;
    answer["CurrentList"] = std::move(part);
    answer["Status"] = std::string(ends ? "Complete" : "BrowsingApplications");
    if (!sendMessage(context, answer, "Browse") || ends) return;
  }
  // Under noComplete no "Complete" ever comes; stayQuiet reads until the client closes.
  if (faults.noComplete) return stayQuiet(context);
  sendMessage(context, plist::Dict{{"Status", "Complete"}}, "Browse");
}

void serveInstallation(ServiceContext& context) {
  // Commands are served one at a time until readMessage fails (close, bad frame or non-dict body).
  while (auto request = readMessage(context)) {
    const plist::Value* command = plist::find(*request, "Command");
    const std::string* name = command ? command->get<std::string>() : nullptr;
    const auto& commands = installationCommands();
    const auto handler = name ? commands.find(*name) : commands.end();
    if (handler == commands.end()) {
      // A request with no string "Command" is answered like an unknown one.
      if (!sendMessage(context, plist::Dict{{"Error", "UnknownCommand"}})) return;
      continue;
    }
    // The handler's outcome is not checked; the loop simply reads the next request.
    handler->second(context, *request);
  }
}

// Both registrations run during static initialisation, before any connection is served.
const RegisterService registered{std::string(kName), serveInstallation};
const RegisterInstallationCommand browseCommand{"Browse", browse};

}  // namespace
}  // namespace phonesim
