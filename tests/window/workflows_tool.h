// The download-tool stand-in for the workflow tests: a store client whose data folder is the
// test's own, a scenario the test writes (or the stand-in's demo account), and the record of
// every run, so a test can see what the tool was given and that no run is left behind.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "store/client.h"

namespace window::testing {

class StandIn {
 public:
  // The tool keeps its state under `dataFolder`, which must exist.
  explicit StandIn(const QString& dataFolder);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  store::Client client() const;

  // Steps of the stand-in's scenario (see testing/fake-ipatool/scenario.cpp).
  void scenario(const nlohmann::json& steps);
  // The stand-in's demo account instead (two-factor code 123456).
  void demo();

  // One entry per run: "args", "env", "stdin", "pid".
  std::vector<nlohmann::json> runs() const;
  // The request words of every run, without the three fixed leading words.
  std::vector<std::vector<std::string>> requests() const;
  // Whether every recorded run's process has ended.
  bool allEnded() const;
  // How many recorded runs' processes are still going.
  int running() const;

 private:
  QString folder_;
};

// The file a scenario step creates once it runs ("ready"), so a test knows the tool is running.
class RunningMarker {
 public:
  RunningMarker();
  const std::string& path() const { return path_; }
  // Until the file exists; false when it never appeared.
  bool wait(int timeoutMs = 10000) const;

 private:
  QTemporaryDir dir_;
  std::string path_;
};

// Names in `folder` that start with ".vantorix-" (temporary download folders).
std::vector<std::string> leftovers(const QString& folder);
// File names in `folder` that end with ".ipa", sorted.
std::vector<std::string> ipaFiles(const QString& folder);

}  // namespace window::testing
