// Where the data folder goes, and how it is made.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace {

#ifndef _WIN32
// Sets or clears the three variables for one case and puts them back afterwards.
class Environment {
 public:
  // Saves the current value of each name, in kNames order, with absent values kept as nullopt.
  Environment() {
    for (const char* name : kNames) saved_.push_back(read(name));
  }
  ~Environment() {
    // Restores each value, unsetting any name that was absent at construction.
    for (std::size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i]);
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    // The final 1 overwrites an existing value.
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

 private:
  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static constexpr const char* kNames[] = {"AppData", "XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved_;
};

TEST(DataFolder, RootFallsBackToTheDesktopDataFolder) {
  struct Case {
    std::optional<std::string> appData, xdg, home;
    std::string root;
  };
  // AppData is taken first even here, and an empty AppData counts as unset. A relative
  // XDG_DATA_HOME is ignored in favour of HOME/.local/share. With none of the three set, the
  // result is an empty string.
  const Case cases[] = {
      {"/roaming", "/xdg", "/home/u", "/roaming"},
      {std::nullopt, "/xdg", "/home/u", "/xdg"},
      {"", "/xdg", "/home/u", "/xdg"},
      {std::nullopt, "relative", "/home/u", "/home/u/.local/share"},  // not an absolute path: ignored
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  // Created before the loop, so its destructor restores the real environment after all the cases.
  const Environment restore;
  for (const Case& c : cases) {
    Environment::set("AppData", c.appData);
    Environment::set("XDG_DATA_HOME", c.xdg);
    Environment::set("HOME", c.home);
    EXPECT_EQ(platform::dataRoot(), c.root) << c.root;
  }
}

TEST(DataFolder, MadeWithItsParentsOwnerOnly) {
  QTemporaryDir scratch;
  const std::filesystem::path base = scratch.path().toStdString();
  const std::filesystem::path folder = base / "нет" / "ещё" / "Vantorix";
  // A false result means the folders were made. Three missing levels are created in one call.
  ASSERT_FALSE(platform::createFolders(folder));
  // Each new level, parents included, must have exactly the owner's bits once masked with
  // perms::all.
  for (const auto& made : {base / "нет", base / "нет" / "ещё", folder})
    EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all)
        << made;
  // An existing folder is not an error.
  EXPECT_FALSE(platform::createFolders(folder));  // a second start finds it there

  std::ofstream(base / "file") << "x";
  // A file in the path makes creation fail, which the true result signals.
  EXPECT_TRUE(platform::createFolders(base / "file" / "Vantorix"));
}
#endif

}  // namespace
