// Purchase lookup, IPA download and the no-replace save, through the stand-in.
#include <gtest/gtest.h>

#include <regex>

#include "core/ipa.h"
#include "store/identifier.h"
#include "store/save.h"
#include "tool_fixture.h"

namespace storetest {
namespace {

namespace fs = std::filesystem;

// Expected whenever the target name is already taken, whether by a file, a link or a folder.
const std::string kExists = "Файл с таким названием и версией уже существует. Выберите другую папку.";

core::App notes(std::string storeID = "123", std::string versionID = "") {
  return core::App{"com.example.notes", "Заметки", "9.9", std::move(storeID), std::move(versionID)};
}

// A purchase page: `count` other applications, then `extra` entries.
std::string page(std::size_t count, const json& extra = json::array()) {
  // Each filler entry has a different bundle and id 9, so it never matches the notes app; with
  // count 100 the page is full.
  json apps = json::array();
  for (std::size_t i = 0; i < count; ++i) apps.push_back({{"bundleID", "com.other.a" + std::to_string(i)}, {"id", "9"}});
  for (const auto& entry : extra) apps.push_back(entry);
  return json{{"apps", apps}}.dump() + "\n";
}

// Without a page number the step answers every purchase lookup. With one, it answers only the run
// asking for that page, which lets a test give pages 1 and 2 different contents.
json purchasesStep(std::string stdout_, int pageNumber = 0) {
  json when = {"list-purchases"};
  if (pageNumber > 0) when = {"--page", std::to_string(pageNumber)};
  return {{"when", when}, {"stdout", std::move(stdout_)}};
}

// The ipa member has the scripted tool write a package with this bundle and version at the output
// path, and the run then reports success.
json downloadStep(const std::string& bundle, const std::string& version = "2.4.1") {
  return {{"when", {"download"}},
          {"ipa", {{"bundle", bundle}, {"version", version}}},
          {"stdout", "{\"success\":true}\n"}};
}

class DownloadTest : public ToolTest {
 protected:
  // Every test gets an empty out folder under the fixture's folder, so entries() shows exactly
  // what a download left.
  void SetUp() override {
    ToolTest::SetUp();
    fs::create_directory(out());
  }
  fs::path out() const { return folder() / "out"; }

  // Names in a folder, sorted, so a test sees everything left behind.
  static std::vector<std::string> entries(const fs::path& where) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(where)) names.push_back(text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  // Collects the page number of every recorded purchase lookup in order. It also checks that each
  // lookup used the same fixed arguments: iphone platform, 100 results, and the page number last.
  std::vector<std::string> lookups() const {
    std::vector<std::string> pages;
    for (const auto& words : requests()) {
      if (words.at(0) == "list-purchases") {
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.end() - 1),
                  (std::vector<std::string>{"list-purchases", "--platform", "iphone", "--max-results", "100", "--page"}));
        pages.push_back(words.back());
      }
    }
    return pages;
  }
};

// Leading zeros are accepted, but any sign, space, fraction or letter is not. 18446744073709551616
// is one past the largest 64-bit unsigned value and is rejected, as are all-zero strings.
TEST(IdentifierTest, UsableIsNonZeroDecimalThatFitsSixtyFourBits) {
  for (const char* yes : {"1", "00012", "18446744073709551615"}) EXPECT_TRUE(store::usable(yes)) << yes;
  for (const char* no : {"", "0", "000", "18446744073709551616", "+1", "-1", " 1", "1 ", "1a", "abc", "1.0"})
    EXPECT_FALSE(store::usable(no)) << no;
}

// The file is named from the display name and the package's version, and Inspect confirms it is
// the package the tool wrote.
TEST_F(DownloadTest, SavesTheIpaUnderItsSafeNameAndNothingElse) {
  scenario(json::array({downloadStep("com.example.notes")}));
  const auto saved = client.Download(core::Token(), text(out()), false, notes());
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(name(*saved), out() / name("Заметки-2.4.1.ipa"));
  EXPECT_EQ(entries(out()), std::vector<std::string>{"Заметки-2.4.1.ipa"});
  const auto inspected = core::Inspect(*saved);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(inspected->ID, "com.example.notes");

  // A usable identifier from the phone: no purchase lookup, one download into a folder of its own.
  const auto words = requests();
  // Seven words: download, --platform, iphone, --output, the path, --app-id and the identifier.
  ASSERT_EQ(words.size(), 1u);
  ASSERT_EQ(words[0].size(), 7u);
  EXPECT_EQ(std::vector<std::string>(words[0].begin(), words[0].begin() + 4),
            (std::vector<std::string>{"download", "--platform", "iphone", "--output"}));
  const fs::path output = name(words[0][4]);
  // The tool writes package.ipa into a hidden .vantorix- folder with 16 hex digits inside the
  // chosen folder; entries() above shows that folder is gone after the move.
  EXPECT_EQ(output.parent_path().parent_path(), out()) << words[0][4];
  EXPECT_TRUE(std::regex_match(text(output.parent_path().filename()), std::regex("\\.vantorix-[0-9a-f]{16}"))) << words[0][4];
  EXPECT_EQ(output.filename(), "package.ipa");
  EXPECT_EQ(std::vector<std::string>(words[0].begin() + 5, words[0].end()), (std::vector<std::string>{"--app-id", "123"}));
}

TEST_F(DownloadTest, AsksForTheInstalledVersionOnlyWhenWantedAndKnown) {
  struct Case {
    const char* what;
    core::App app;
    bool installed;
    std::vector<std::string> tail;
  };
  // The external version id is sent only when installed is true and the id is usable, so 0 and
  // empty drop it. An empty store id forces a lookup, and when page(3) holds no match the download
  // falls back to --bundle-identifier.
  const Case cases[] = {
      {"wanted and known", notes("123", "77"), true, {"--app-id", "123", "--external-version-id", "77"}},
      {"wanted, zero", notes("123", "0"), true, {"--app-id", "123"}},
      {"wanted, empty", notes("123", ""), true, {"--app-id", "123"}},
      {"not wanted", notes("123", "77"), false, {"--app-id", "123"}},
      {"by bundle when the lookup finds nothing", notes("", "77"), true,
       {"--bundle-identifier", "com.example.notes", "--external-version-id", "77"}},
  };
  scenario(json::array({purchasesStep(page(3)), downloadStep("com.example.notes")}));
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case saves into its own new folder, because Download never replaces the file a previous
    // case left.
    const fs::path where = out() / std::to_string(index++);
    fs::create_directory(where);
    ASSERT_TRUE(client.Download(core::Token(), text(where), c.installed, c.app));
    const auto words = requests().back();
    EXPECT_EQ(std::vector<std::string>(words.begin() + 5, words.end()), c.tail);
  }
}

TEST_F(DownloadTest, ResolveLooksUpOnlyUnusableIdentifiers) {
  scenario(json::array({purchasesStep(page(2, {{{"bundleID", "com.example.notes"}, {"id", "555"}}}))}));
  EXPECT_EQ(client.Resolve(core::Token(), notes("123")), notes("123"));
  // A usable identifier returns the app unchanged and starts no run.
  EXPECT_TRUE(runs().empty());
  for (const char* unusable : {"", "0", "abc", "-5"}) {
    EXPECT_EQ(client.Resolve(core::Token(), notes(unusable)).StoreID, "555") << unusable;
  }
  // Each of the four unusable identifiers made exactly one lookup, of page 1, since that page held
  // fewer than 100 entries.
  EXPECT_EQ(lookups(), (std::vector<std::string>{"1", "1", "1", "1"}));
}

// A page with 100 entries is full and makes Resolve read the next page, up to 20 pages. Fewer
// entries, a failed run, or a last list in the output that is not full stops the lookup. When one
// output holds several lists, the last one decides whether to go on.
TEST_F(DownloadTest, ResolveReadsFurtherPagesOnlyAfterAFullOne) {
  const json target = {{{"bundleID", "com.example.notes"}, {"id", "555"}}};
  struct Case {
    const char* what;
    json steps;
    std::string storeID;
    std::vector<std::string> pages;
  };
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back(std::to_string(i));
  const Case cases[] = {
      {"found on page 2", json::array({purchasesStep(page(100), 1), purchasesStep(page(0, target), 2)}), "555", {"1", "2"}},
      {"99 entries end the lookup", json::array({purchasesStep(page(99), 1), purchasesStep(page(0, target), 2)}), "", {"1"}},
      {"20 full pages and no more", json::array({purchasesStep(page(100))}), "", twenty},
      {"the page's last list decides", json::array({purchasesStep(page(100) + page(1), 1), purchasesStep(page(0, target), 2)}),
       "", {"1"}},
      {"a full last list goes on", json::array({purchasesStep(page(1) + "log\n" + page(100), 1), purchasesStep(page(0, target), 2)}),
       "555", {"1", "2"}},
      {"a failed run ends the lookup",
       json::array({{{"when", {"--page", "1"}}, {"stdout", page(100)}, {"exit", 1}}, purchasesStep(page(0, target), 2)}), "",
       {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the record of earlier runs, so lookups() sees only this case's pages.
    fs::remove(recordPath());
    scenario(c.steps);
    // The app enters with an empty store id, so an empty result means no match was found.
    EXPECT_EQ(client.Resolve(core::Token(), notes("")).StoreID, c.storeID);
    EXPECT_EQ(lookups(), c.pages);
  }
}

// A numeric id is cut to its integer part: 12.7 gives 12, and 1.5e9 gives 1500000000. A string id
// is kept as written, and a boolean or missing id gives 0. Bundle comparison is exact, so a
// different letter case or a non-string bundle falls through to the second entry's 999.
TEST_F(DownloadTest, ResolveTakesTheFirstMatchingEntrysIdentifier) {
  struct Case {
    json entry;
    std::string storeID;
  };
  // Each entry is followed by a second match that must never be looked at when it matched.
  const Case cases[] = {
      {{{"bundleID", "com.example.notes"}, {"id", 1234567890}}, "1234567890"},
      {{{"bundleID", "com.example.notes"}, {"id", 12.7}}, "12"},
      {{{"bundleID", "com.example.notes"}, {"id", 1.5e9}}, "1500000000"},
      {{{"bundleID", "com.example.notes"}, {"id", "id-text"}}, "id-text"},
      {{{"bundleID", "com.example.notes"}, {"id", true}}, "0"},
      {{{"bundleID", "com.example.notes"}}, "0"},
      {{{"bundleID", "COM.example.notes"}, {"id", 1}}, "999"},  // letter case counts
      {{{"bundleID", 5}, {"id", 1}}, "999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.dump());
    scenario(json::array({purchasesStep(page(0, {c.entry, {{"bundleID", "com.example.notes"}, {"id", "999"}}}))}));
    // The input id 0 is unusable, so every case runs the lookup.
    EXPECT_EQ(client.Resolve(core::Token(), notes("0")).StoreID, c.storeID);
  }
}

// Each failure must leave the out folder empty and make at most one run; an invalid bundle id is
// refused before the tool is started.
TEST_F(DownloadTest, FailuresLeaveNothingBehind) {
  // The expected message for a missing package comes from Inspect itself, so the test does not
  // depend on its wording.
  const std::string missingIpa = core::Inspect(text(folder() / "none.ipa")).error().message;
  const fs::path junk = folder() / "junk.ipa";
  // Starts like a ZIP file but is not one, so the archive check is reached rather than a
  // missing-file error.
  writeFile(junk, "PK but no archive");
  struct Case {
    const char* what;
    json steps;
    core::App app;
    std::string error;
    bool toolRuns;
  };
  const Case cases[] = {
      {"another application", json::array({downloadStep("com.example.other")}), notes(),
       "Apple вернула другое приложение; файл не сохранён.", true},
      {"the tool failed",
       json::array({{{"when", {"download"}}, {"stderr", "{\"error\":\"item not available for me@example.com\"}"}, {"exit", 1}}}),
       notes(), "Загрузка не выполнена. item not available for [аккаунт скрыт]", true},
      {"the tool wrote nothing", json::array({{{"when", {"download"}}, {"stdout", "{}"}}}), notes(), missingIpa, true},
      {"the tool wrote no ZIP", json::array({{{"when", {"download"}}, {"ipa", {{"copy", text(junk)}}}}}), notes(),
       "Файл не является корректным IPA/ZIP.", true},
      {"no valid bundle", json::array({downloadStep("com.example.notes")}), core::App{"bad id", "X", "", "1", ""},
       "Не выбрано приложение.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears earlier runs, so the run count below covers this case alone.
    fs::remove(recordPath());
    scenario(c.steps);
    const auto saved = client.Download(core::Token(), text(out()), false, c.app);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, c.error);
    EXPECT_TRUE(entries(out()).empty());
    EXPECT_EQ(runs().size(), c.toolRuns ? 1u : 0u);
  }
}

TEST_F(DownloadTest, NeverReplacesWhatIsAlreadyThere) {
  scenario(json::array({downloadStep("com.example.notes")}));
  const fs::path target = out() / name("Заметки-2.4.1.ipa");
  // Each attempt must fail with kExists and leave only the existing entry in place.
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    const auto saved = client.Download(core::Token(), text(out()), false, notes());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, kExists);
    EXPECT_EQ(entries(out()), std::vector<std::string>{"Заметки-2.4.1.ipa"});
  };

  writeFile(target, "keep me");
  check("a file");
  // The existing regular file keeps its contents.
  EXPECT_EQ(readFile(target), "keep me");
  fs::remove(target);

#ifndef _WIN32  // Windows lets only administrators make symbolic links
  fs::create_symlink(folder() / "nowhere", target);
  check("a link to nothing");
  // The link is left as it was.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
  fs::remove(target);
#endif

  // A folder with the target's name also blocks the save.
  fs::create_directory(target);
  check("a folder");
}

TEST_F(DownloadTest, TheWholePathMayHaveAtMost240Bytes) {
  scenario(json::array({downloadStep("com.example.x", "1.0")}));
  const core::App app{"com.example.x", "X", "", "5", ""};
  // fixed counts the out folder, the separator before the new folder and the /X-1.0.ipa tail, and
  // the new folder's name fills the rest, so the saved path is exactly length bytes. For example,
  // with a 100-byte out path, fixed is 111, and length 240 gives a 129-byte folder name.
  const std::size_t fixed = text(out()).size() + std::string("/") .size() + std::string("/X-1.0.ipa").size();
  // Guarantees that the filler folder name is longer than ten bytes for both lengths.
  ASSERT_LT(fixed + 10, 240u);
  for (const std::size_t length : {240u, 241u}) {
    SCOPED_TRACE(length);
    const fs::path where = out() / std::string(length - fixed, 'd');
    fs::create_directory(where);
    const auto saved = client.Download(core::Token(), text(where), false, app);
    // 240 bytes is accepted; at 241 the download is refused and the folder stays empty.
    if (length == 240) {
      ASSERT_TRUE(saved) << saved.error().message;
      EXPECT_EQ(saved->size(), 240u);
    } else {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message, "Путь слишком длинный для старой Windows. Выберите папку ближе к корню диска.");
      EXPECT_TRUE(entries(where).empty());
    }
  }
}

TEST_F(DownloadTest, AFolderThatCannotTakeFilesStopsBeforeTheTool) {
  scenario(json::array({downloadStep("com.example.notes")}));
  // The chosen folder does not exist, and Download refuses it before starting the tool.
  const auto saved = client.Download(core::Token(), text(out() / "missing"), false, notes());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message,
            "Не удалось создать файл в выбранной папке. Выберите доступную папку, например «Загрузки».");
  EXPECT_TRUE(runs().empty());
}

TEST_F(DownloadTest, CancellingStopsTheToolAndCleansUp) {
  scenario(json::array({{{"when", {"download"}}, {"delay", 120}, {"ipa", {{"bundle", "com.example.notes"}}}}}));
  // The token expires after 300 ms while the scripted run is told to delay 120, so the wait ends
  // in cancellation; the temporary folder must be removed too, leaving out empty.
  const auto saved = client.Download(core::Token().derive(std::chrono::milliseconds(300)), text(out()), false, notes());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "Загрузка не выполнена. Операция остановлена или превысила время ожидания.");
  EXPECT_TRUE(entries(out()).empty());
}

TEST_F(DownloadTest, SaveNewMovesOnlyToAFreeName) {
  const fs::path source = folder() / "source.ipa";
  const fs::path target = out() / "target.ipa";
  writeFile(source, "new");
  // A successful move removes the source.
  ASSERT_TRUE(store::saveNew(text(source), text(target)));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(readFile(target), "new");

  writeFile(source, "newer");
  // An existing file and an existing folder both count as taken names.
  std::vector<fs::path> taken = {target, out()};
#ifndef _WIN32
  fs::create_symlink(folder() / "nowhere", out() / "link.ipa");
  taken.push_back(out() / "link.ipa");
#endif
  // Each refusal returns a non-empty error and leaves the source in place with its contents.
  for (const fs::path& path : taken) {
    SCOPED_TRACE(text(path));
    const core::Status moved = store::saveNew(text(source), text(path));
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().message.empty());
    EXPECT_EQ(readFile(source), "newer");
  }
  EXPECT_EQ(readFile(target), "new");
  // The dangling link was not followed: nothing was created at its target.
  EXPECT_FALSE(fs::exists(folder() / "nowhere"));
}

}  // namespace
}  // namespace storetest
