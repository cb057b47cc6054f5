// The application list behind "apps": one "Browse" request to the installation service, its
// answers collected under the service's limits, then sorted by name.
#pragma once

#include <vector>

#include "core/error.h"
#include "core/records.h"
#include "device/link/stream.h"
#include "plist/value.h"

namespace device {

inline constexpr int kMostListingAnswers = 1000;
inline constexpr std::size_t kMostApps = 20000;

plist::Dict browseRequest();

// One answer to the request, built only as far as the listing reads it.
core::Expected<plist::Dict> readListingAnswer(Stream& stream);

// One entry of "CurrentList" as an App; whether its ID is valid is not checked here.
core::App appFrom(plist::Dict entry);

// Takes the answers of one listing in order, applying the checks in the order they must come.
class Listing {
 public:
  // True once the answer ended the listing ("Status" is "Complete").
  core::Expected<bool> take(plist::Dict answer);
  // The applications sorted by lower-cased name, compared as UTF-8 bytes.
  std::vector<core::App> sorted() &&;

 private:
  std::vector<core::App> apps_;
};

}  // namespace device
