/*
 * Fills in an application's store identifier when the one it has is not usable, by paging through
 * the account's iPhone purchases and matching the entry whose bundleID equals app.ID. A failed
 * run, a match, or a short page ends the search, and at most 20 pages of 100 entries are read.
 */
#include <string>

#include "store/client.h"
#include "store/identifier.h"
#include "store/output.h"

namespace store {
namespace {

constexpr int kPages = 20;
constexpr std::size_t kPageSize = 100;

}  // namespace

core::App Client::Resolve(const core::Token& token, core::App app) const {
  if (usable(app.StoreID)) return app;
  for (int page = 1; page <= kPages; ++page) {
    const Outcome outcome = Run(token, {"list-purchases", "--platform", "iphone", "--max-results",
                                        std::to_string(kPageSize), "--page", std::to_string(page)});
    if (!outcome.status) return app;

    std::size_t lastCount = 0;  // entries of the page's last "apps" list
    for (const auto& object : Objects(outcome.output)) {
      const auto apps = object.find("apps");
      if (apps == object.end() || !apps->is_array()) continue;
      for (const auto& entry : *apps) {
        if (!entry.is_object()) continue;
        const auto bundle = entry.find("bundleID");
        if (bundle == entry.end() || !bundle->is_string() || bundle->get_ref<const std::string&>() != app.ID) continue;
        const auto id = entry.find("id");
        if (id != entry.end()) {
          if (auto text = identifierText(*id)) app.StoreID = std::move(*text);
        }
        // A match ends the search even when its id is missing or gives no text, so StoreID then
        // stays as it was.
        return app;
      }
      lastCount = apps->size();
    }
    // Only a full page says that more may follow.
    if (lastCount < kPageSize) return app;
  }
  return app;
}

}  // namespace store
