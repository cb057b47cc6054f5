// The history file: its exact form, what reading tolerates, its size limit and removal.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/history.h"

namespace {

using core::Phone;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(History, DecodesWhatItCanAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool decodes;
    std::vector<Phone> records;
  };
  const std::vector<Case> cases = {
      {R"([])", true, {}},
      {R"([{"id":"1","name":"A","ios":"17","extra":5},{"name":"B"}])", true, {{"1", "A", "17"}, {"", "B", ""}}},
      {R"({"id":"1"})", false, {}},
      {R"([{"id":1}])", false, {}},
      {R"([{"id":"1"})", false, {}},
      {R"(["x"])", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<Phone> records;
    EXPECT_EQ(app::decodeHistory(c.text, records), c.decodes) << c.text;
    EXPECT_EQ(records, c.records) << c.text;
  }
}

TEST(History, SavesCompactSortedByBytesOwnerOnly) {
  QTemporaryDir folder;
  app::History history(folder.path().toStdString());
  history.remember({"3", "Яблоко", ""});
  history.remember({"1", "beta", "16.0"});
  history.remember({"2", "Alpha", "17.1"});
  history.remember({"1", "Beta", "17.0"});  // the same phone, renamed: updated in place
  EXPECT_EQ(readAll(history.path()),
            R"([{"id":"2","name":"Alpha","ios":"17.1"},{"id":"1","name":"Beta","ios":"17.0"},{"id":"3","name":"Яблоко","ios":""}])");
#ifndef _WIN32  // Windows has no permission bits; the user's own AppData folder guards the file there
  EXPECT_EQ(std::filesystem::status(history.path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  // The new text is written beside the file and renamed over it: nothing else is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path().toStdString()), {}), 1);

  app::History again(folder.path().toStdString());
  again.load();
  EXPECT_EQ(again.records(), history.records());
}

TEST(History, FilesOfOneMebibyteOrMoreAreNotRead) {
  QTemporaryDir folder;
  app::History history(folder.path().toStdString());
  const std::string record = R"([{"id":"1","name":"A","ios":""}])";
  for (const std::size_t size : {std::size_t{1048575}, std::size_t{1048576}}) {
    writeAll(history.path(), record + std::string(size - record.size(), ' '));
    history.load();
    EXPECT_EQ(history.records().size(), size < 1048576 ? 1u : 0u) << size;
  }
}

TEST(History, RemovalTakesTheRecordShownEvenAfterAnUpdate) {
  QTemporaryDir folder;
  app::History history(folder.path().toStdString());
  history.remember({"1", "A", "16"});
  history.remember({"2", "B", "16"});
  const Phone shown = history.records()[1];
  history.remember({"0", "0", ""});    // sorts first: positions move
  history.remember({"2", "B", "17"});  // the shown phone itself updated
  EXPECT_TRUE(history.remove(shown));
  EXPECT_EQ(history.records(), (std::vector<Phone>{{"0", "0", ""}, {"1", "A", "16"}}));
  EXPECT_FALSE(history.remove(shown));
  EXPECT_EQ(readAll(history.path()), R"([{"id":"0","name":"0","ios":""},{"id":"1","name":"A","ios":"16"}])");
}

}  // namespace
