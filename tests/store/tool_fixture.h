// Store tests run the real runner against the download-tool stand-in, each in a fresh folder
// that serves as the data folder, with a scenario the test writes and a record of what the
// tool was given.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "store/client.h"

namespace storetest {

using json = nlohmann::json;

// Paths go to and come from the program as UTF-8 text; on Windows a path built from a plain
// string would be read in the ANSI code page.
inline std::string text(const std::filesystem::path& path) { return platform::utf8FromPath(path); }
inline std::filesystem::path name(std::string_view utf8) { return platform::pathFromUtf8(utf8); }

// SHA-256 of a whole file read at once, independent of the runner's streamed digest.
std::string fileDigest(const std::filesystem::path& path);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// The stand-in as the build made it.
std::filesystem::path standIn();

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Steps of the stand-in's scenario (see testing/fake-ipatool/scenario.cpp).
  void scenario(const json& steps);
  // Lets the stand-in act out its built-in demo account instead.
  void demoMode();

  // One entry per run: "args", "env", "stdin", "pid".
  std::vector<json> runs() const;
  // The request words of every run, without the three fixed leading words.
  std::vector<std::vector<std::string>> requests() const;

  std::filesystem::path folder() const;  // the test's own folder, empty at start
  std::filesystem::path recordPath() const { return folder() / "record.jsonl"; }

  QTemporaryDir temporary_;
  store::Client client;
};

}  // namespace storetest
