// The download-tool stand-in: acts out a scenario for tests, or a small signed-in demo
// account when no scenario is given. It never talks to Apple and never waits for a terminal.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake {

struct Request {
  std::vector<std::string> arguments;  // everything after the program name
  std::vector<std::string> words;      // the request words, global flags removed
  std::string input;                   // standard input, empty when it is a terminal

  // The word after `name` among the request words.
  std::optional<std::string> option(std::string_view name) const;
};

// What one run prints and how it ends.
struct Reply {
  std::string output;
  std::string error;
  int status = 0;
};

// An IPA with Payload/<last part of bundle>.app/Info.plist for `bundle`, an executable beside
// it, and `padding` more stored bytes in that executable.
struct Package {
  std::string bundle;
  std::string version = "1.0";
  std::string name = "App";
  std::uint64_t padding = 0;
  std::string build = "1";  // CFBundleVersion
};

// The whole environment as UTF-8 names and values, whatever the system's code page.
nlohmann::json wholeEnvironment();

bool writePackage(const std::string& utf8Path, const Package& package, std::string& failure);

// One JSON object per line, the way the tool reports in its JSON format.
std::string line(const nlohmann::json& object);
// A failed run as the tool reports it: one line with "error" on standard output, status 1.
Reply failure(const std::string& error);

// One version of a demo application as the store lists it.
struct DemoVersion {
  std::string id;        // external version identifier
  std::string version;   // display version
  std::string released;  // RFC 3339
  bool metadataFails = false;
};

// The store's versions of a demo application, oldest first: made-up earlier ones, the
// installed one when the phone names its identifier, then the latest (2 to 40 versions in all
// then, else the latest alone).
// With `oneFails`, the metadata of the third newest cannot be read.
std::vector<DemoVersion> demoVersions(std::uint64_t appID, std::string_view installed, std::uint64_t installedVersionID,
                                      std::string_view latest, bool oneFails);

// Acts out the scenario file and returns the exit status.
int playScenario(const std::string& scenarioPath, const Request& request);
// The built-in demo account.
Reply demo(const Request& request);

void emit(const Reply& reply);

}  // namespace fake
