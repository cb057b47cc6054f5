// The versions the store still serves for an application: the list of their identifiers, and
// the number and release date of one version. Each is one run of the download tool.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "core/records.h"
#include "store/client.h"

namespace store {

inline constexpr std::size_t kMostVersions = 5000;
inline constexpr std::size_t kLongestVersionText = 64;  // characters of a version number shown

// What the store says about one version; an empty Version or no Released when it did not say.
struct VersionFacts {
  std::string Version;                                // control characters dropped
  std::optional<std::chrono::sys_seconds> Released;  // the release moment, UTC
  friend bool operator==(const VersionFacts&, const VersionFacts&) = default;
};

// The usable version identifiers of the first "externalVersionIdentifiers" list in the tool's
// output, newest first (the tool lists the oldest first), each once, at most kMostVersions of
// them (the newest). Elements are texts of digits or whole numbers; anything else is skipped.
std::vector<std::string> versionIdentifiers(std::string_view output);

// The facts of the first object of the output that has a text "displayVersion" or
// "releaseDate"; nothing when there is none.
std::optional<VersionFacts> versionFacts(std::string_view output);

// An RFC 3339 time ("2024-05-14T07:00:00Z", "2024-05-14T10:00:00.5+03:00") as a moment;
// nothing for any other text.
std::optional<std::chrono::sys_seconds> rfc3339(std::string_view text);

// `text` without control characters, at most kLongestVersionText characters long.
std::string versionText(std::string_view text);

// "list-versions" for `app` (already resolved). A failed run: "Список версий не получен. %s";
// no usable identifier: "App Store не сообщил версий «<Name>».".
core::Expected<std::vector<std::string>> ListVersions(const Client& store, const core::Token& token,
                                                      const core::App& app);

// "get-version-metadata" for `app` (already resolved) and the version `versionID`; a failed
// run or an output without facts is an error.
core::Expected<VersionFacts> GetVersionMetadata(const Client& store, const core::Token& token, const core::App& app,
                                                std::string_view versionID);

}  // namespace store
