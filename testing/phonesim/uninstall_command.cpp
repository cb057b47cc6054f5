// The installation service's "Uninstall" command: removes the application named by
// "ApplicationIdentifier" from the phone's list, with a few progress messages first. An
// application that is not installed completes all the same, as phones do.
//
// Knobs, in the phone's config under "uninstall" (all optional):
//   "progress": n           progress messages sent first (default 2)
//   "messages": [{...}]     messages sent after them (JSON as in plistFromJson)
//   "finish": "complete"    remove the app and send "Status" "Complete" (the default);
//             "silent"      send nothing more and wait for the client to close
// The phone's faults apply too: "errors": {"Uninstall": text} refuses at once, "delayMs"
// {"Uninstall": n} slows every message.
#include "phonesim/service.h"

namespace phonesim {
namespace {

void handleUninstall(ServiceContext& context, const plist::Dict& request) {
  const json config = context.phone.config.value("uninstall", json::object());
  const plist::Value* idValue = plist::find(request, "ApplicationIdentifier");
  const std::string* id = idValue ? idValue->get<std::string>() : nullptr;
  if (!id) {
    sendMessage(context, plist::Dict{{"Error", "MissingApplicationIdentifier"}}, "Uninstall");
    return;
  }
  const Faults& faults = context.phone.faults;
  if (const auto error = faults.error.find("Uninstall"); error != faults.error.end()) {
    sendMessage(context, plist::Dict{{"Error", error->second}, {"ErrorDescription", "Uninstall refused"}}, "Uninstall");
    return;
  }

  if (!playMessages(context, config, "RemovingApplication", "Uninstall")) return;

  {
    std::lock_guard lock(context.phone.mutex);
    std::erase_if(context.phone.apps, [&](const plist::Dict& app) {
      const plist::Value* bundle = plist::find(app, "CFBundleIdentifier");
      return bundle && bundle->get<std::string>() && *bundle->get<std::string>() == *id;
    });
  }
  sendMessage(context, plist::Dict{{"Status", "Complete"}}, "Uninstall");
}

const RegisterInstallationCommand registered("Uninstall", handleUninstall);

}  // namespace
}  // namespace phonesim
