#include "tool_fixture.h"

#include <openssl/sha.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace storetest {

// A missing file gives an empty string, because the stream fails to open and the iterators meet at
// once. runs() relies on this before the tool has ever started.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter scenario never keeps the tail of an earlier one.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Hashes the whole file in one call and writes each byte as two lowercase hex digits, high nibble
// first, so byte 0xA7 becomes "a7" and the result is always 64 characters.
std::string fileDigest(const std::filesystem::path& path) {
  const std::string bytes = readFile(path);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::ostringstream hex;
  for (const unsigned char byte : digest) {
    static const char digits[] = "0123456789abcdef";
    hex << digits[byte >> 4] << digits[byte & 15];
  }
  return hex.str();
}

// FAKE_IPATOOL is a path the build defines.
std::filesystem::path standIn() { return FAKE_IPATOOL; }

void ToolTest::SetUp() {
  // A fatal failure here skips the test body, so no test runs without its temporary folder.
  ASSERT_TRUE(temporary_.isValid());
  std::filesystem::create_directory(folder() / "state");
  client.Executable = text(standIn());
  client.State = text(folder() / "state");
  client.ExpectedSHA = fileDigest(standIn());
  platform::setEnvironment("FAKE_IPATOOL_RECORD", text(recordPath()));
  // Cleared so that no scenario from an earlier test applies until this test calls scenario().
  platform::setEnvironment("FAKE_IPATOOL_SCENARIO", std::nullopt);
}

void ToolTest::TearDown() {
  platform::setEnvironment("FAKE_IPATOOL_RECORD", std::nullopt);
  platform::setEnvironment("FAKE_IPATOOL_SCENARIO", std::nullopt);
}

std::filesystem::path ToolTest::folder() const { return name(temporary_.path().toStdString()); }

void ToolTest::scenario(const json& steps) {
  const auto path = folder() / "scenario.json";
  // dump() with no indent gives one compact line.
  writeFile(path, steps.dump());
  platform::setEnvironment("FAKE_IPATOOL_SCENARIO", text(path));
}

void ToolTest::demoMode() { platform::setEnvironment("FAKE_IPATOOL_SCENARIO", std::nullopt); }

std::vector<json> ToolTest::runs() const {
  std::vector<json> entries;
  std::istringstream lines(readFile(recordPath()));
  // Each line is one run. A malformed line makes json::parse throw.
  for (std::string line; std::getline(lines, line);) entries.push_back(json::parse(line));
  return entries;
}

std::vector<std::vector<std::string>> ToolTest::requests() const {
  std::vector<std::vector<std::string>> words;
  for (const auto& run : runs()) {
    auto args = run["args"].get<std::vector<std::string>>();
    // Each run must begin with the three fixed words. Only the words after them are returned.
    EXPECT_GE(args.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3),
              (std::vector<std::string>{"--format", "json", "--non-interactive"}));
    words.emplace_back(args.begin() + 3, args.end());
  }
  return words;
}

}  // namespace storetest
