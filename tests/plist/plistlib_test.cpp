// Cross-check with an independent implementation, Python's plistlib: files it wrote decode here
// to the same values, and what toXml writes it reads back to the same values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "describe.h"
#include "plist/plist.h"

namespace {

namespace fs = std::filesystem;
// Directory holding plistlib_tool.py and the fixtures folder; both paths below are built from it.
const fs::path kHere = PLIST_TEST_DIR;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Whole file as raw bytes; a file that cannot be opened gives an empty string, which then fails
  // the comparison it feeds.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// plistlib's descriptions of the property lists in `documents`, one line each; a single run
// of Python for all of them.
std::string plistlibDescriptions(const std::vector<std::string>& documents) {
  // Named by process id so concurrent runs do not share files; the folder is removed once the
  // output is read.
  const fs::path folder = fs::temp_directory_path() / ("vantorix-plist-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Files are passed in the order of `documents`, so the tool's lines can be compared in that
  // order.
  std::string command = "python3 '" + (kHere / "plistlib_tool.py").string() + "' describe";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const fs::path file = folder / (std::to_string(i) + ".plist");
    std::ofstream(file, std::ios::binary) << documents[i];
    command += " '" + file.string() + "'";
  }
  std::string output;
  // Standard error is merged so a Python failure shows up in the compared text; if popen fails the
  // output stays empty and the test fails.
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  fs::remove_all(folder);
  return output;
}

std::vector<fs::path> fixtures() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kHere / "fixtures")) {
    if (entry.path().extension() == ".plist") files.push_back(entry.path());
  }
  // Sorted so runs are repeatable and the expectations ReadsBackWhatWeWrite concatenates line up
  // with the order in which it writes documents.
  std::sort(files.begin(), files.end());
  return files;
}

std::string expectedFor(const fs::path& fixture) {
  const std::string name = fixture.filename().string();
  // The expectation shares the stem up to the first dot: a fixture "a.b.plist" pairs with
  // "a.expected".
  return readFile(kHere / "fixtures" / (name.substr(0, name.find('.')) + ".expected"));
}

TEST(Plistlib, FilesItWroteDecodeToTheSameValues) {
  const auto files = fixtures();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto value = plist::parse(readFile(file));
    ASSERT_TRUE(value) << value.error().message;
    // Each expected file ends in a newline, matching the tool's one line per document.
    EXPECT_EQ(describe(*value) + "\n", expectedFor(file));
  }
}

TEST(Plistlib, ReadsBackWhatWeWrite) {
  // Every fixture (the binary-only keyed-archive references aside, which XML carries as plain
  // dictionaries) goes through our reader and writer and then through plistlib.
  std::vector<std::string> written;
  std::string expected;
  for (const fs::path& file : fixtures()) {
    if (file.filename().string().starts_with("uids")) continue;
    const auto value = plist::parse(readFile(file));
    ASSERT_TRUE(value) << file;
    written.push_back(plist::toXml(*value));
    expected += expectedFor(file);
  }
  // One Python run for every document; the joined lines must match the fixtures' expectations in
  // the same order.
  EXPECT_EQ(plistlibDescriptions(written), expected);
}

TEST(Plistlib, ReadsBackValuesAtTheEdges) {
  const plist::Value value = plist::Dict{
      {"ints", plist::Array{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                            std::numeric_limits<std::uint64_t>::max(), std::uint64_t{1} << 63}},
      {"reals", plist::Array{0.1, -0.0, 1e21, 1e-7, 5e-324, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}},
      {"text", plist::Array{"", " ", "a\r\nb\rc", "<&>]]>", "\t\n", "Вантрикс ☃ 👍", "&amp;"}},
      {"keys & <more>", plist::Dict{{"\r", true}, {"", false}}},
      {"dates", plist::Array{plist::Date{0}, plist::Date{-978307200}, plist::Date{7e8}, plist::Date{-3e10}}},
      {"data", plist::Array{plist::Data{}, plist::Data{0}, plist::Data{0, 1}, plist::Data{0xFF, 0xFE, 0xFD}}},
      {"empty", plist::Array{plist::Array{}, plist::Dict{}}},
  };
  // Both sides are descriptions, so NaN matches as "nan" and -0.0 must keep its sign bit through
  // the XML written and read back.
  EXPECT_EQ(plistlibDescriptions({plist::toXml(value)}), describe(value) + "\n");
}

}  // namespace
