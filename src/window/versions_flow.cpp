// Downloading an earlier version of the selected application: the store's versions are looked
// up, shown newest first with their numbers and dates, and the chosen one is downloaded as a
// single download is.
#include <chrono>
#include <memory>

#include "window/application.h"
#include "window/main_window.h"
#include "window/versions_dialog.h"

namespace window {
namespace {

// Bounds on what the store may take: finding the application and its list of versions, and
// telling the facts of one version.
constexpr std::chrono::minutes kSearchLimit{5};
constexpr std::chrono::minutes kFactsLimit{2};

struct FoundVersions {
  core::App app;                 // with the store identifier the lookup found
  std::vector<std::string> ids;  // newest first
};

}  // namespace

void Application::otherVersions() {
  if (busy || selected.empty()) return;
  const core::App* current = currentApp();
  if (!current) return;
  const core::App chosen = *current;

  auto found = std::make_shared<FoundVersions>();
  work(
      QStringLiteral("Ищем версии «%1» в App Store…").arg(QString::fromStdString(chosen.Name)),
      [&client = services.store, chosen, found](const core::Token& token) -> core::Status {
        const core::Token limited = token.derive(kSearchLimit);
        found->app = client.Resolve(limited, chosen);
        auto ids = store::ListVersions(client, limited, found->app);
        if (!ids) return std::unexpected(ids.error());
        found->ids = std::move(*ids);
        return {};
      },
      [this, chosen, found] {
        VersionsDialog::Fetch fetch = [this, resolved = found->app](const core::Token& token, const std::string& id,
                                                                    VersionsDialog::Answer answer) {
          spawn([&client = services.store, ui = uiHandle(), resolved, token, id, answer = std::move(answer)] {
            auto facts = store::GetVersionMetadata(client, token.derive(kFactsLimit), resolved, id);
            ui([answer, facts = std::move(facts)]() mutable { answer(std::move(facts)); });
          });
        };
        VersionsDialog dialog(window.get(), QString::fromStdString(chosen.Name), found->ids, chosen.StoreVersionID,
                              versionFacts[chosen.ID], std::move(fetch));
        services.dialogs.run(dialog);
        if (!dialog.chosen()) return;
        // That version exactly, whatever the check box says.
        core::App version = found->app;
        version.StoreVersionID = *dialog.chosen();
        saveIPAs({version}, true);
      });
}

}  // namespace window
