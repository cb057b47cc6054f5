/*
 * Tests core::Inspect, which opens an IPA file and returns the main application's identifier, name
 * and version, or an error sentence. Archives come either from libzip through writeDeflated or
 * from craftZip, whose raw bytes allow broken sizes, checksums, link attributes, duplicate names
 * and hand-edited end records. Refusals are checked against exact sentences, and the case lists
 * pin which check wins when one archive breaks several rules. On Linux the count of open
 * descriptors is compared before and after a batch to catch files left open.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "core/ipa.h"
#include "crafted_zip.h"
#include "libzip_writer.h"
#include "plist/plist.h"
#include "temp_folder.h"

namespace {

using ipatest::CraftedEntry;
using ipatest::craftZip;
using ipatest::TempFolder;

// Exact sentences Inspect returns; expectOutcome compares messages byte for byte, so each must
// match Inspect's wording.
const std::string kNotZip = "Файл не является корректным IPA/ZIP.";
const std::string kTooMany = "В IPA слишком много файлов.";
const std::string kUnsafe = "В IPA найден небезопасный путь.";
const std::string kTooBig = "IPA слишком велик.";
const std::string kUnsupported = "Структура IPA не поддерживается.";
const std::string kSeveral = "IPA содержит несколько основных приложений.";
const std::string kNoInfo = "В IPA нет корректного Payload/приложение.app/Info.plist.";
const std::string kInfoTooBig = "Info.plist слишком велик.";
const std::string kUnreadable = "Не удалось прочитать сведения об IPA.";
const std::string kBadId = "В IPA некорректный идентификатор приложения.";
const std::string kAccepted;  // no error expected

// 40 * 2^30 = 42949672960 bytes, the total that the size cases probe from both sides.
constexpr std::uint64_t k40GiB = 0xA00000000;
// 4 * 2^20, the Info.plist size that ReadsAnInfoPlistOfExactlyTheLimit accepts and "Info.plist one
// byte over" exceeds by one.
constexpr std::uint64_t k4MiB = 4194304;
// Only the upper 16 bits are read as Unix mode, and only for Unix and macOS creators, as the link
// cases show.
constexpr std::uint32_t kSymlink = 0xA1FF0000;  // lrwxrwxrwx in the upper 16 bits

std::string xml(plist::Dict info) { return plist::toXml(plist::Value(std::move(info))); }

// Main Info.plist whose values make up kNotes, the app every accepted crafted case must yield.
const std::string kInfo = xml({{"CFBundleIdentifier", "com.example.notes"},
                               {"CFBundleDisplayName", "Notes"},
                               {"CFBundleShortVersionString", "1.0"}});
const core::App kNotes{"com.example.notes", "Notes", "1.0", "", ""};

CraftedEntry info(std::string name = "Payload/Notes.app/Info.plist", std::string data = kInfo) {
  return {.name = std::move(name), .data = std::move(data)};
}
// Declares a size while leaving the data empty, so huge files cost no bytes in the archive; the
// default still declares 0.
CraftedEntry file(std::string name, std::uint64_t size = 0) { return {.name = std::move(name), .size = size}; }

// The archive library's own wording for an error code, which Inspect passes on.
std::string libraryText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a std::string before zip_error_fini cleans up the error the text belongs to.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

void writeWithLibzip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  ASSERT_TRUE(ipatest::writeDeflated(path, entries));
}

// An empty expected sentence means success with exactly kNotes; otherwise the failure must carry
// that sentence as a Sentence-kind error.
void expectOutcome(const core::Expected<core::App>& result, const std::string& expected) {
  if (expected.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, kNotes);
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, expected);
    EXPECT_EQ(result.error().kind, core::ErrorKind::Sentence);
  }
}

// Counts entries of /proc/self/fd, including the one the iterator itself holds, which cancels out
// between two calls; elsewhere it returns 0, so the leak check passes trivially.
std::size_t openDescriptors() {
#ifdef __linux__
  return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
#else
  return 0;
#endif
}

struct FactsCase {
  const char* title;
  std::string entry;
  std::string info;
  core::App expected;
};

TEST(Inspect, ReadsBundleFactsWithTheirFallbacks) {
  const std::string id = "com.example.notes";
  // The expectations pin the name fallback. A present display name wins even when blank, then the
  // bundle name, then the folder name with one trailing .app removed. Only '/' splits the path, so
  // an all-backslash name leaves "." and a mixed one keeps "Payload\Notes". Non-string values
  // appear as text, with true as "Да".
  const std::vector<FactsCase> cases = {
      {"display name and short version win", "Payload/Notes.app/Info.plist",
       xml({{"CFBundleIdentifier", id}, {"CFBundleDisplayName", "Заметки Pro"}, {"CFBundleName", "NotesPro"},
            {"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "210"}}),
       {id, "Заметки Pro", "2.1", "", ""}},
      {"empty display name gives the bundle name", "Payload/Notes.app/Info.plist",
       xml({{"CFBundleIdentifier", id}, {"CFBundleDisplayName", ""}, {"CFBundleName", "Notes"}}), {id, "Notes", "", "", ""}},
      {"no names give the folder", "Payload/Заметки.app/Info.plist",
       xml({{"CFBundleIdentifier", id}, {"CFBundleDisplayName", ""}}), {id, "Заметки", "", "", ""}},
      {"a blank display name counts as present", "Payload/Notes.app/Info.plist",
       xml({{"CFBundleIdentifier", id}, {"CFBundleDisplayName", "  "}, {"CFBundleName", "Notes"}}), {id, "  ", "", "", ""}},
      {"integer bundle version", "Payload/Notes.app/Info.plist",
       xml({{"CFBundleIdentifier", id}, {"CFBundleName", "Notes"}, {"CFBundleVersion", 45}}), {id, "Notes", "45", "", ""}},
      {"other values by their text", "Payload/Notes.app/Info.plist",
       xml({{"CFBundleIdentifier", id}, {"CFBundleDisplayName", true}, {"CFBundleShortVersionString", 1.5}}),
       {id, "Да", "1.5", "", ""}},
      {"backslash separators", "Payload\\Notes.app\\Info.plist",
       xml({{"CFBundleIdentifier", id}, {"CFBundleName", "Notes"}}), {id, "Notes", "", "", ""}},
      {"backslashes leave no folder part", "Payload\\Notes.app\\Info.plist", xml({{"CFBundleIdentifier", id}}),
       {id, ".", "", "", ""}},
      {"mixed separators", "Payload\\Notes.app/Info.plist", xml({{"CFBundleIdentifier", id}}),
       {id, "Payload\\Notes", "", "", ""}},
      {"a folder named just .app", "Payload/.app/Info.plist", xml({{"CFBundleIdentifier", id}}), {id, "", "", "", ""}},
      {"only one .app is removed", "Payload/Notes.app.app/Info.plist", xml({{"CFBundleIdentifier", id}}),
       {id, "Notes.app", "", "", ""}},
      {"older text form", "Payload/Notes.app/Info.plist", "{ CFBundleIdentifier = com.example.notes; CFBundleVersion = 7; }",
       {id, "Notes", "7", "", ""}},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string path = folder.utf8("facts.ipa");
    // Signature folders, metadata and extensions' own Info.plist files sit beside the main one.
    writeWithLibzip(path, {{"META-INF/com.apple.ZipMetadata.plist", "x"},
                           {"iTunesMetadata.plist", "x"},
                           {"Payload/Notes.app/_CodeSignature/CodeResources", "x"},
                           {"Payload/Notes.app/PlugIns/Share.appex/Info.plist", xml({{"CFBundleIdentifier", "other"}})},
                           {c.entry, c.info}});
    const auto result = core::Inspect(path);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Equality with c.expected, whose identifier is id and not the extension's "other", shows that
    // only the main Info.plist was read.
    EXPECT_EQ(*result, c.expected);
  }
}

struct Case {
  const char* title;
  std::vector<CraftedEntry> entries;
  std::string expected;
};

// Each case expects Inspect's first complaint, so entries with several faults show the order of
// checks. Each entry in turn goes through name safety, then size, then link attributes, and
// duplicate applications are caught as entries are met. The Info.plist is read only after every
// entry passes.
std::vector<Case> refusals() {
  // "Exactly 40 GiB" sums kInfo.size() and 40 GiB minus it, so the limit is inclusive. In "a sum
  // that would wrap", 20 GiB plus 2^64 - 1 - 20 GiB + 2 is 2^64 + 1, which is 1 in 64-bit
  // arithmetic. An Info.plist declared above 4 MiB is not taken as the main one. One whose data
  // outgrows a smaller declared size is read and refused as too big.
  std::vector<Case> cases = {
      {"a plain package", {info(), file("Payload/Notes.app/Notes", 1000)}, kAccepted},
      {"unusual but harmless names",
       {file("a/./b"), file("a//b"), file("./Payload/x"), file("..."), file("a..b/c"), file("Payload/Notes.app/..x"), info()},
       kAccepted},
      {"sizes in ZIP64 extra fields", {{.name = "Payload/Notes.app/Info.plist", .data = kInfo, .zip64 = true}}, kAccepted},

      {"drive letter", {info(), file("C:/x")}, kUnsafe},
      {"colon anywhere", {info(), file("Payload/a:b")}, kUnsafe},
      {"absolute", {info(), file("/x")}, kUnsafe},
      {"absolute through a backslash", {info(), file("\\x")}, kUnsafe},
      {"climbing", {info(), file("a/../b")}, kUnsafe},
      {"climbing through backslashes", {info(), file("a\\..\\b")}, kUnsafe},
      {"climbing at the end", {info(), file("Payload/..")}, kUnsafe},
      {"zero byte", {info(), file(std::string("Payload/a\0b", 11))}, kUnsafe},

      {"lower-case payload", {info("payload/Notes.app/Info.plist")}, kNoInfo},
      {"an extension's Info.plist", {info("Payload/Notes.app/PlugIns/Share.appex/Info.plist")}, kNoInfo},
      {"lower-case info.plist", {info("Payload/Notes.app/info.plist")}, kNoInfo},
      {"folder without .app", {info("Payload/Notes.App/Info.plist")}, kNoInfo},
      {"empty part", {info("Payload//Notes.app/Info.plist")}, kNoInfo},
      {"no entries at all", {}, kNoInfo},
      {"Info.plist declared as 5 MiB", {{.name = "Payload/Notes.app/Info.plist", .data = kInfo, .size = 5 * 1024 * 1024}},
       kNoInfo},

      {"two applications", {info("Payload/A.app/Info.plist"), info("Payload/B.app/Info.plist")}, kSeveral},
      {"the same name twice", {info(), info()}, kSeveral},
      {"both separators", {info("Payload/A.app/Info.plist"), info("Payload\\A.app\\Info.plist")}, kSeveral},

      {"exactly 40 GiB in total", {info(), file("big", k40GiB - kInfo.size())}, kAccepted},
      {"one byte more", {info(), file("big", k40GiB - kInfo.size() + 1)}, kTooBig},
      {"one entry above 40 GiB", {info(), file("big", k40GiB + 1)}, kTooBig},
      {"a sum that would wrap", {info(), file("a", k40GiB / 2), file("b", ~std::uint64_t(0) - k40GiB / 2 + 2)}, kTooBig},

      {"Unix symbolic link", {info(), {.name = "Payload/Notes.app/link", .system = 3, .attributes = kSymlink}},
       kUnsupported},
      {"macOS symbolic link", {info(), {.name = "Payload/Notes.app/link", .system = 19, .attributes = kSymlink}},
       kUnsupported},
      {"link bits from MS-DOS", {info(), {.name = "x", .system = 0, .attributes = kSymlink}}, kAccepted},
      {"link bits below the Unix half", {info(), {.name = "x", .system = 3, .attributes = 0xA1FF}}, kAccepted},
      {"Unix file and folder", {info(), {.name = "f", .system = 3, .attributes = 0x81A40000}, {.name = "d/", .system = 3, .attributes = 0x41ED0000}},
       kAccepted},

      // Entries are judged one after another, each through all checks in turn.
      {"a link before an unsafe name", {{.name = "l", .system = 3, .attributes = kSymlink}, file("/x"), info()},
       kUnsupported},
      {"an unsafe name before a huge entry", {file("../x"), file("big", k40GiB + 1), info()}, kUnsafe},
      {"size before link in one entry", {{.name = "l", .size = k40GiB + 1, .system = 3, .attributes = kSymlink}, info()},
       kTooBig},
      {"unsafe before size in one entry", {file("/big", k40GiB + 1), info()}, kUnsafe},
      {"a second application before an unsafe name", {info(), info(), file("/x")}, kSeveral},
      {"a link after an oversized Info.plist", {{.name = "Payload/N.app/Info.plist", .data = kInfo, .size = 5 << 20}, {.name = "l", .system = 3, .attributes = kSymlink}},
       kUnsupported},

      {"Info.plist larger than it claims", {{.name = "Payload/Notes.app/Info.plist", .data = std::string(5 << 20, ' '), .size = 100}},
       kInfoTooBig},
      {"Info.plist one byte over", {{.name = "Payload/Notes.app/Info.plist", .data = std::string(k4MiB + 1, ' '), .size = k4MiB}},
       kInfoTooBig},
      {"Info.plist that is no property list", {info("Payload/Notes.app/Info.plist", "not a property list <")}, kUnreadable},
      {"Info.plist that is empty", {info("Payload/Notes.app/Info.plist", "")}, kUnreadable},
      {"Info.plist holding an array", {info("Payload/Notes.app/Info.plist", plist::toXml(plist::Array{"com.example.notes"}))},
       kUnreadable},

      {"identifier missing", {info("Payload/Notes.app/Info.plist", xml({{"CFBundleName", "Notes"}}))}, kBadId},
      {"identifier with a trailing blank", {info("Payload/Notes.app/Info.plist", xml({{"CFBundleIdentifier", "com.example.notes "}}))},
       kBadId},
      {"identifier with a trailing line break", {info("Payload/Notes.app/Info.plist", xml({{"CFBundleIdentifier", "com.example\n"}}))},
       kBadId},
      {"identifier of 256 characters", {info("Payload/Notes.app/Info.plist", xml({{"CFBundleIdentifier", std::string(256, 'a')}}))},
       kBadId},

      // Only the main Info.plist is ever decompressed.
      {"other entries that cannot be decompressed", {info(), {.name = "m", .data = "x", .method = 97}, {.name = "c", .data = "x", .crc = 1}},
       kAccepted},
      {"damaged Info.plist", {{.name = "Payload/Notes.app/Info.plist", .data = kInfo, .crc = 1}}, libraryText(ZIP_ER_CRC)},
      {"Info.plist in an unknown method", {{.name = "Payload/Notes.app/Info.plist", .data = kInfo, .method = 97}},
       libraryText(ZIP_ER_COMPNOTSUPP)},
  };
  return cases;
}

TEST(Inspect, RefusesPackagesInTheOrderOfItsChecks) {
  TempFolder folder;
  // Taken once before the loop, so a descriptor leaked on any refusal path in any case shows up at
  // the end.
  const std::size_t descriptors = openDescriptors();
  for (const auto& c : refusals()) {
    SCOPED_TRACE(c.title);
    const std::string path = folder.write("case.ipa", craftZip(c.entries));
    expectOutcome(core::Inspect(path), c.expected);
  }
  EXPECT_EQ(openDescriptors(), descriptors) << "every file and archive is closed on every way out";
}

TEST(Inspect, RefusesWhatIsNoZipArchive) {
  TempFolder folder;
  const std::string good = craftZip({info()});
  std::string wrongOffset = good;
  // The end record is the last 22 bytes, with its 4-byte directory offset starting at size - 6;
  // flipping the lowest bit moves that offset by one.
  wrongOffset[wrongOffset.size() - 6] ^= 0x01;  // directory offset in the end record
  std::string hugeCount = good;
  // The per-disk and total counts start at size - 14 and size - 12; setting their low bytes to
  // 0x7F claims 127 entries where the directory holds one.
  hugeCount[hugeCount.size() - 12] = hugeCount[hugeCount.size() - 14] = '\x7F';  // 127 entries in one record's room
  std::string zip64 = craftZip({info()}, true);
  // The 20-byte locator precedes the 22-byte end record, and its 8-byte record offset begins 8
  // bytes in, after the signature and disk number.
  zip64.replace(zip64.size() - 22 - 20 + 8, 8, std::string(8, '\xFF'));  // the locator's record offset
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty file", ""},
      {"text", "hello, this is not an archive"},
      {"only a local header", good.substr(0, 30)},
      {"cut before the end record", good.substr(0, good.size() - 10)},
      {"directory offset off by one", wrongOffset},
      {"more entries than the directory can hold", hugeCount},
      {"ZIP64 locator pointing nowhere", zip64},
  };
  for (const auto& [title, bytes] : cases) {
    SCOPED_TRACE(title);
    expectOutcome(core::Inspect(folder.write("case.ipa", bytes)), kNotZip);
  }
  // A path that does not exist gets the same sentence as a broken archive.
  expectOutcome(core::Inspect(folder.utf8("missing.ipa")), kNotZip);
  expectOutcome(core::Inspect(folder.utf8("")), kNotZip);  // a folder
}

// Two end records, the second hidden in the first one's comment: the archive library takes
// the directory that covers more data (both entries), our reader the last record (the
// Info.plist alone). Judging one list while the library reads the other would let the link pass.
TEST(Inspect, RefusesArchivesTheTwoReadersSeeDifferently) {
  const std::string both = craftZip({info(), {.name = "Payload/Notes.app/link", .system = 3, .attributes = kSymlink}});
  const auto le = [](const std::string& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  const std::size_t end = both.size() - 22;
  // The classic end record keeps the directory offset 16 bytes in.
  const std::size_t directory = le(both, end + 16, 4);
  // Copies the first central record: 46 fixed bytes plus the name length stored at offset 28. The
  // Info.plist entry has no extra field or comment, so that is the whole record.
  const std::string firstRecord = both.substr(directory, 46 + le(both, directory + 28, 2));
  const auto endRecord = [](std::uint64_t count, std::uint64_t size, std::uint64_t offset, std::uint16_t comment) {
    std::string out = "PK\x05\x06";
    // Signature, then 4 zero bytes for the two disk numbers, both counts, directory size,
    // directory offset and comment length.
    for (auto [value, width] : {std::pair{0ull, 4}, {count, 2}, {count, 2}, {size, 4}, {offset, 4}, {std::uint64_t(comment), 2}}) {
      for (int i = 0; i < width; ++i) out += char(value >> (8 * i) & 0xFF);
    }
    return out;
  };
  // The first end record describes the original two-entry directory and claims a 22-byte comment,
  // which is exactly the second end record; that one points at the copied record placed at the old
  // end position.
  const std::string file = both.substr(0, end) + firstRecord + endRecord(2, end - directory, directory, 22) +
                           endRecord(1, firstRecord.size(), end, 0);
  TempFolder folder;
  // Inspect must refuse the file outright rather than settle on either reading.
  expectOutcome(core::Inspect(folder.write("two-ends.ipa", file)), kNotZip);
}

TEST(Inspect, CountsEntriesBeforeLookingAtThem) {
  TempFolder folder;
  // One Info.plist and 99999 empty files; with 0xFFFF or more entries craftZip adds the ZIP64 end
  // records on its own.
  auto entries = ipatest::manyEntries(100000, kInfo);
  ASSERT_EQ(entries[0].name, "Payload/Many.app/Info.plist");
  // 100000 entries is still within the limit.
  const auto accepted = core::Inspect(folder.write("100000.ipa", craftZip(entries)));
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
  EXPECT_EQ(accepted->ID, "com.example.notes");

  // One more, and an unsafe name first: the count alone decides.
  entries[0].name = "/etc/passwd";
  entries.push_back(info());
  expectOutcome(core::Inspect(folder.write("100001.ipa", craftZip(entries))), kTooMany);
}

TEST(Inspect, OpensPathsWithCyrillicFolders) {
  TempFolder folder;
  // Nested folders with Cyrillic names make the path non-ASCII UTF-8 all the way down.
  const std::string path = folder.write("Загрузки/Приложения/Заметки 1.0.ipa", craftZip({info()}));
  expectOutcome(core::Inspect(path), kAccepted);
}

TEST(Inspect, ReadsAnInfoPlistOfExactlyTheLimit) {
  std::string padded = kInfo;
  // Spaces before </dict> keep the XML valid while growing it to exactly 4 MiB, one byte short of
  // the refused "Info.plist one byte over" case.
  padded.insert(padded.find("</dict>"), k4MiB - padded.size(), ' ');
  ASSERT_EQ(padded.size(), k4MiB);
  TempFolder folder;
  const std::string path = folder.utf8("limit.ipa");
  // Written through libzip rather than craftZip, so the archive's sizes are the library's own.
  writeWithLibzip(path, {{"Payload/Notes.app/Info.plist", padded}});
  expectOutcome(core::Inspect(path), kAccepted);
}

}  // namespace
