// The operating-system layer with the names our users have: Cyrillic values in the environment
// and in file names, a move that never replaces, and (on Windows) the keyboard layout switch.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the stream gives no characters.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(Environment, ValuesAreUtf8BothWays) {
  const char* name = "VANTORIX_PLATFORM_TEST";
  platform::setEnvironment(name, "C:\\Users\\Мария\\AppData\\Roaming");
  EXPECT_EQ(platform::environment(name), "C:\\Users\\Мария\\AppData\\Roaming");
  // Passing nullopt removes the variable, so the lookup after it finds nothing.
  platform::setEnvironment(name, std::nullopt);
  EXPECT_EQ(platform::environment(name), std::nullopt);

  // The real AppData value is put back afterwards, so later tests see it; a saved nullopt removes
  // the variable again.
  const auto saved = platform::environment("AppData");
  platform::setEnvironment("AppData", "/home/Мария/данные");
  EXPECT_EQ(platform::dataRoot(), "/home/Мария/данные");
  platform::setEnvironment("AppData", saved);
}

TEST(Paths, Utf8TextAndPathsRoundTripThroughTheFileSystem) {
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  // The folder name holds Cyrillic letters and a space, so every path here passes through
  // pathFromUtf8 before the file system sees it.
  const std::string folder = temporary.path().toStdString() + "/Загрузки Марии";
  ASSERT_TRUE(fs::create_directory(platform::pathFromUtf8(folder)));
  const fs::path file = platform::pathFromUtf8(folder + "/Заметки-2.4.1.ipa");
  writeFile(file, "ipa");
  std::vector<std::string> names;
  // The names are taken from the directory listing, not from the strings written, so this checks
  // the path-to-UTF-8 direction on its own.
  for (const auto& entry : fs::directory_iterator(platform::pathFromUtf8(folder)))
    names.push_back(platform::utf8FromPath(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"Заметки-2.4.1.ipa"});
  EXPECT_EQ(readFile(platform::pathFromUtf8(platform::utf8FromPath(file))), "ipa");
}

TEST(MoveNoReplace, MovesOnlyToAFreeName) {
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const fs::path folder = platform::pathFromUtf8(temporary.path().toStdString());
  const fs::path source = folder / platform::pathFromUtf8("новый.ipa");
  const fs::path target = folder / platform::pathFromUtf8("Заметки.ipa");
  writeFile(source, "new");
  // An empty error_code means success: the source is gone and the target holds its bytes.
  EXPECT_FALSE(platform::moveNoReplace(source, target));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(readFile(target), "new");

  writeFile(source, "newer");
  fs::create_directory(folder / "папка");
  // A file and a folder both count as taken. Each attempt must fail with a message that has text
  // and must leave the source in place.
  for (const fs::path& taken : {target, folder / "папка"}) {
    SCOPED_TRACE(platform::utf8FromPath(taken));
    const std::error_code error = platform::moveNoReplace(source, taken);
    EXPECT_TRUE(error);
    EXPECT_FALSE(platform::systemMessage(error).empty());
    EXPECT_EQ(readFile(source), "newer");
  }
  // The first target still holds its first bytes, so no attempt overwrote it.
  EXPECT_EQ(readFile(target), "new");
}

#ifdef _WIN32
TEST(SystemMessage, WindowsErrorsAreOneLineWithoutTheTrailingBreak) {
  const std::string text = platform::systemMessage(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
  ASSERT_FALSE(text.empty());
  // Both line-break characters are checked, so neither a trailing CR nor a trailing LF is left.
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
}

TEST(EnglishKeyboard, LeavesUnitedStatesEnglishActive) {
  // Start from the Russian layout where the system lets a program switch (Wine's X11 driver
  // keeps the desktop's layout), so the call has something to change.
  LoadKeyboardLayoutW(L"00000419", KLF_ACTIVATE);
  platform::englishKeyboard();
  // The low word of the layout handle is the language identifier, and 0x0409 is United States
  // English.
  EXPECT_EQ(LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))), 0x0409);
}
#endif

}  // namespace
