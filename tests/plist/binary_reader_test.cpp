/*
 * Builds binary property lists by hand and checks that plist::parseBinary reads each object kind
 * and refuses damaged, truncated, cyclic, too deep or too expanding input. Small helpers encode
 * markers, lengths and one-byte references. Bplist lays the objects out after the bplist00 header,
 * then writes the offset table and the 32-byte trailer, and it lets a test overwrite the object
 * count, the table offset, the top object or one offset. Every case goes through read, and results
 * are compared as describe text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

#include "describe.h"
#include "plist/plist.h"

namespace {

using plist::Array;
using plist::Data;
using plist::Dict;
using plist::Uid;
using plist::Value;

// Writes the low bytes of value into size bytes, most significant first; 0x010203 with size 3
// gives 01 02 03. Sizes above 8 leave the leading bytes zero, and the sixteen- and 32-byte cases
// rely on that.
std::string bigEndian(std::uint64_t value, unsigned size) {
  std::string out(size, '\0');
  for (unsigned i = 0; i < size && i < 8; ++i) out[size - 1 - i] = static_cast<char>(value >> (8 * i));
  return out;
}

// Marker byte with a length: in the low nibble, or as a following integer object from 15 on.
std::string marker(unsigned kind, std::uint64_t length) {
  // A three-byte text (kind 0x5) gives the single byte 0x53. A length of 20 gives 0x5F, then 0x13,
  // the marker of an eight-byte integer, then the length.
  if (length < 15) return std::string(1, static_cast<char>(kind << 4 | length));
  return std::string(1, static_cast<char>(kind << 4 | 0xF)) + "\x13" + bigEndian(length, 8);
}

std::string ascii(const std::string& text) { return marker(0x5, text.size()) + text; }

// Container of object references with one-byte references.
std::string refs(unsigned kind, std::initializer_list<unsigned> items, unsigned count) {
  // Each reference is one byte, so these helpers fit only files with refSize 1 and fewer than 256
  // objects. The count is passed apart from the items so that dict can write pairs.
  std::string out = marker(kind, count);
  for (const unsigned item : items) out += static_cast<char>(item);
  return out;
}
std::string array(std::initializer_list<unsigned> items) { return refs(0xA, items, items.size()); }
// Keys first, then values, as the format lays them out.
std::string dict(std::initializer_list<unsigned> keysThenValues) {
  // A dictionary's marker counts pairs, so four references give a length of 2.
  return refs(0xD, keysThenValues, keysThenValues.size() / 2);
}

// A binary property list from encoded objects, with trailer fields that tests may damage.
struct Bplist {
  Bplist(std::vector<std::string> objects = {}, unsigned offsetSize = 1, unsigned refSize = 1, std::uint64_t top = 0)
      : objects(std::move(objects)), offsetSize(offsetSize), refSize(refSize), top(top) {}

  std::vector<std::string> objects;
  unsigned offsetSize;
  unsigned refSize;
  std::uint64_t top;
  // When unset, the trailer carries the real object count and the real table position.
  std::optional<std::uint64_t> count;
  std::optional<std::uint64_t> tableOffset;
  std::optional<std::pair<std::size_t, std::uint64_t>> offsetOf;  // object index, offset written

  // The trailer has six zero bytes, then the offset size and the reference size, then the object
  // count, the top index and the table offset as eight-byte big-endian numbers.
  std::string bytes() const {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
      // Offsets count from the start of the file, so the first object sits at 8, just after the
      // header.
      offsets.push_back(out.size());
      out += object;
    }
    // The damaged offset is set after layout, so the object bytes themselves stay where they are.
    if (offsetOf) offsets[offsetOf->first] = offsetOf->second;
    const std::uint64_t table = out.size();
    // With offsetSize 0 nothing is written, and with 9 the extra leading byte is zero.
    for (const std::uint64_t offset : offsets) out += bigEndian(offset, offsetSize);
    out += std::string(6, '\0');
    out += static_cast<char>(offsetSize);
    out += static_cast<char>(refSize);
    out += bigEndian(count.value_or(objects.size()), 8);
    out += bigEndian(top, 8);
    out += bigEndian(tableOffset.value_or(table), 8);
    return out;
  }
};

// Views the string's bytes as unsigned bytes for the parser.
plist::Expected<Value> read(const std::string& bytes) {
  return plist::parseBinary(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

struct Good {
  const char* name;
  Bplist file;
  Value expected;
};

TEST(BinaryReader, ReadsEveryObjectKind) {
  // Big-endian UTF-16 code units. The marker length of 4 counts units, not the 8 bytes.
  const std::string utf16 = std::string("\x04\x1F\x04\x40\xD8\x3D\xDC\x4D", 8);
  // Object 0 is the top unless the fourth Bplist argument names another. In these cases a set
  // (kind 0xC) reads as an Array, a repeated key keeps its later value, and an object referenced
  // twice appears as two equal values.
  const Good cases[] = {
      {"set as array", {{refs(0xC, {1, 2}, 2), ascii("a"), "\x09"}}, Array{"a", true}},
      {"four-byte real", {{std::string("\x22\x3F\xC0\x00\x00", 5)}}, 1.5},
      {"eight-byte real", {{std::string("\x23\xBF\xF8\0\0\0\0\0\0", 9)}}, -1.5},
      {"date", {{std::string("\x33\x41\xCD\xCD\x65\x00\x00\x00\x00", 9)}}, plist::Date{1e9}},
      {"one-byte int", {{"\x10\xFF"}}, 255},
      {"eight-byte int is signed", {{"\x13" + bigEndian(~std::uint64_t{0}, 8)}}, -1},
      {"sixteen-byte int above int64", {{"\x14" + bigEndian(0, 8) + bigEndian(~std::uint64_t{0}, 8)}},
       std::numeric_limits<std::uint64_t>::max()},
      {"sixteen-byte negative int", {{"\x14" + bigEndian(~std::uint64_t{0}, 8) + bigEndian(~std::uint64_t{0}, 8)}}, -1},
      {"UTF-16 text", {{marker(0x6, 4) + utf16}}, "Пр👍"},
      {"unpaired surrogates", {{marker(0x6, 4) + std::string("\xD8\x3D\x00\x41\xDC\x4D\xD8\x00", 8)}},
       "\xEF\xBF\xBD" "A\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"long text", {{ascii("twenty characters ok")}}, "twenty characters ok"},
      {"long data", {{marker(0x4, 16) + "0123456789abcdef"}},
       Data{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}},
      {"uid", {{std::string("\x81\x01\x00", 3)}}, Uid{256}},
      {"sixteen-byte uid", {{"\x8F" + bigEndian(0, 8) + bigEndian(42, 8)}}, Uid{42}},
      {"later key wins", {{dict({1, 1, 2, 3}), ascii("k"), "\x10\x01", "\x10\x02"}}, Dict{{"k", 2}}},
      {"shared objects", {{array({1, 1, 2, 2}), ascii("same"), array({1})}},
       Array{"same", "same", Array{"same"}, Array{"same"}}},
      {"top object not first", {{ascii("unused"), "\x08"}, 1, 1, 1}, false},
      {"three-byte offsets", {{ascii("x")}, 3}, "x"},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.name);
    const auto value = read(c.file.bytes());
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(describe(*value), describe(c.expected));
  }
}

struct Bad {
  const char* name;
  std::string bytes;
};

// A valid file that every damaged case alters: objects at offsets 8, 11, 15 and 17, the one-byte
// table at 18, the trailer at 22, 54 bytes in all. Offset 19 therefore lands inside the table, and
// a count of 5 runs the table to byte 23, past the trailer's start.
Bplist sample() { return {{dict({1, 2}), ascii("key"), array({3}), "\x09"}}; }

TEST(BinaryReader, RefusesDamagedFiles) {
  ASSERT_TRUE(read(sample().bytes()));
  const auto with = [](auto change) {
    Bplist file = sample();
    change(file);
    return file.bytes();
  };
  // Wraps one encoded object as a one-object file, so only that object's bytes are at fault.
  const auto object = [](std::string bytes) { return Bplist{{std::move(bytes)}}.bytes(); };
  std::string wrongHeader = sample().bytes();
  // Index 7 is the last header byte, so the header reads bplist01.
  wrongHeader[7] = '1';
  // The huge counts and lengths fit in 64 bits but far exceed the bytes present. The negative
  // length has its top bit set, and the 0x23 case gives a real where a length integer belongs.
  const Bad cases[] = {
      {"empty", ""},
      {"header only", "bplist00"},
      {"wrong header", wrongHeader},
      {"offset size 0", with([](Bplist& f) { f.offsetSize = 0; })},
      {"offset size 9", with([](Bplist& f) { f.offsetSize = 9; })},
      {"reference size 0", with([](Bplist& f) { f.refSize = 0; })},
      {"reference size larger than written", with([](Bplist& f) { f.refSize = 2; })},
      {"no objects", with([](Bplist& f) { f.count = 0; })},
      {"table runs into the trailer", with([](Bplist& f) { f.count = 5; })},
      {"huge object count", with([](Bplist& f) { f.count = std::uint64_t{1} << 61; })},
      {"top object out of range", with([](Bplist& f) { f.top = 4; })},
      {"table inside the header", with([](Bplist& f) { f.tableOffset = 3; })},
      {"table beyond the end", with([](Bplist& f) { f.tableOffset = 1000; })},
      {"table offset wraps", with([](Bplist& f) { f.tableOffset = ~std::uint64_t{0}; })},
      {"object inside the header", with([](Bplist& f) { f.offsetOf = {{1, 2}}; })},
      {"object in the offset table", with([](Bplist& f) { f.offsetOf = {{1, 19}}; })},
      {"object beyond the end", with([](Bplist& f) { f.offsetOf = {{1, 200}}; })},
      {"reference out of range", object(array({7}))},
      {"text past the objects", object(marker(0x5, 10) + "abc")},
      {"UTF-16 past the objects", object(marker(0x6, 3) + "abcd")},
      {"data past the objects", object(marker(0x4, 1000))},
      {"huge length", object("\x5F\x13" + bigEndian(~std::uint64_t{0} >> 1, 8))},
      {"negative length", object("\x5F\x13" + bigEndian(~std::uint64_t{0}, 8))},
      {"length that is no integer", object("\x5F\x23" + bigEndian(0, 8))},
      {"sixteen-byte length", object("\x5F\x14" + bigEndian(0, 16))},
      {"truncated length", object("\x5F")},
      {"array past the objects", object(marker(0xA, 40) + "\0")},
      {"dictionary past the objects", object(marker(0xD, 3) + "\0\0\0")},
      {"huge dictionary", object("\xDF\x13" + bigEndian(std::uint64_t{1} << 62, 8))},
      {"integer key", Bplist{{dict({1, 1}), "\x10\x01"}}.bytes()},
      {"array key", Bplist{{dict({1, 1}), array({})}}.bytes()},
      {"non-ASCII byte in ASCII text", object(ascii("caf\xE9"))},
      {"truncated integer", object("\x13\x01\x02")},
      {"32-byte integer", object("\x15" + bigEndian(0, 32))},
      {"sixteen-byte integer out of range", object("\x14" + bigEndian(1, 8) + bigEndian(0, 8))},
      {"sixteen-byte integer below int64", object("\x14" + bigEndian(~std::uint64_t{0}, 8) + bigEndian(1, 8))},
      {"two-byte real", object("\x21\x00\x00")},
      {"truncated real", object("\x23\x00\x00")},
      {"date of four bytes", object("\x32\x00\x00\x00\x00")},
      {"nine-byte uid above 64 bits", object("\x88\x01" + bigEndian(0, 8))},
      {"truncated uid", object("\x83\x00")},
      {"null", object(std::string(1, '\0'))},
      {"fill", object("\x0F")},
  };
  for (const Bad& c : cases) {
    const auto value = read(c.bytes);
    // gtest streams the message only when the expectation fails, so describe(*value) runs only
    // when a value was actually read.
    EXPECT_FALSE(value) << c.name << " gave " << describe(*value);
  }
  // The marker kinds 0x7, 0x9, 0xB, 0xE and 0xF, each with a zero low nibble, must all be refused.
  for (const unsigned kind : {0x7u, 0x9u, 0xBu, 0xEu, 0xFu}) {
    EXPECT_FALSE(read(object(std::string(1, static_cast<char>(kind << 4))))) << "kind " << kind;
  }
}

TEST(BinaryReader, RefusesEveryTruncation) {
  const Bplist file{{dict({1, 2, 3, 4}), ascii("key"), ascii("other"), array({5, 6}), "\x13" + bigEndian(7, 8),
                     marker(0x4, 20) + std::string(20, 'x'), "\x09"}};
  const std::string whole = file.bytes();
  ASSERT_TRUE(read(whole));
  // Every prefix, from empty up to one byte short, must be refused. The trailer sits at the end,
  // so any cut removes it or shifts it.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(read(whole.substr(0, size))) << size;
  }
}

TEST(BinaryReader, RefusesReferenceCycles) {
  // Each of these references leads back to an object that contains it. The message must name a
  // cycle, which tells these failures apart from the depth and budget ones.
  const Bad cases[] = {
      {"array holding itself", Bplist{{array({0})}}.bytes()},
      {"two arrays holding each other", Bplist{{array({1}), array({0})}}.bytes()},
      {"dictionary value holding its dictionary", Bplist{{dict({1, 2}), ascii("k"), array({0})}}.bytes()},
      {"set holding itself", Bplist{{refs(0xC, {0}, 1)}}.bytes()},
  };
  for (const Bad& c : cases) {
    const auto value = read(c.bytes);
    ASSERT_FALSE(value) << c.name;
    EXPECT_NE(value.error().message.find("cycle"), std::string::npos) << value.error().message;
  }
}

TEST(BinaryReader, BoundsNesting) {
  // Object i is an array holding object i + 1; references take two bytes.
  const auto chain = [](unsigned depth) {
    // Two-byte offsets and references reach indexes above 255.
    Bplist file{{}, 2, 2};
    for (unsigned i = 0; i < depth; ++i) file.objects.push_back("\xA1" + bigEndian(i + 1, 2));
    file.objects.push_back("\x09");
    return file.bytes();
  };
  // The depth of 500 is accepted and 600 refused, so the nesting limit lies between them.
  EXPECT_TRUE(read(chain(500)));
  EXPECT_FALSE(read(chain(600)));
  EXPECT_FALSE(read(chain(30000)));
}

TEST(BinaryReader, BoundsWhatSharedReferencesMaterialise) {
  // Each array holds the next one twice: a few hundred bytes that would expand to 2^60 values.
  Bplist file;
  // Nothing refers back here, so the message must name the budget ("too much") rather than a
  // cycle.
  for (unsigned i = 0; i < 60; ++i) file.objects.push_back(array({i + 1, i + 1}));
  file.objects.push_back(ascii("leaf"));
  const auto value = read(file.bytes());
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().message.find("too much"), std::string::npos) << value.error().message;

  // The same with one long text referenced from wide arrays.
  Bplist wide{{}, 4, 2};
  // 4000 references, each naming a 100000-byte data object, would materialise 400 million bytes.
  // Four-byte offsets are needed because the data alone passes 65535 bytes.
  std::string top = marker(0xA, 4000);
  for (int i = 0; i < 4000; ++i) top += bigEndian(1, 2);
  wide.objects = {top, marker(0x4, 100000) + std::string(100000, 'x')};
  EXPECT_FALSE(read(wide.bytes()));
}

TEST(BinaryReader, KeepsSharingWithinTheBudget) {
  // Twenty thousand records that share their keys and values, as real writers lay them out:
  // each record its own object, the texts written once.
  const unsigned records = 20000;
  // The layout is the top array at 0, the records at 1 to 20000, and the four texts from 20001, so
  // firstKey is the first text's index.
  const unsigned firstKey = records + 1;
  // Two-byte references reach 20004. The 20000 records take 13 bytes each, 260000 in all, so the
  // offsets need four bytes.
  Bplist file{{}, 4, 2};
  std::string top = marker(0xA, records);
  for (unsigned i = 0; i < records; ++i) top += bigEndian(i + 1, 2);
  file.objects.push_back(top);
  std::string record = marker(0xD, 3);
  // Three key references, then three value references that all name "1.0". The dictionary marker
  // of 3 counts the pairs.
  for (const unsigned ref : {firstKey, firstKey + 1, firstKey + 2, firstKey + 3, firstKey + 3, firstKey + 3}) {
    record += bigEndian(ref, 2);
  }
  for (unsigned i = 0; i < records; ++i) file.objects.push_back(record);
  for (const char* text : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion", "1.0"}) {
    file.objects.push_back(ascii(text));
  }
  // Sixty thousand shared values stay within the budget that refused the cases above, so sharing
  // is accepted where it does not multiply.
  const auto value = read(file.bytes());
  ASSERT_TRUE(value) << value.error().message;
  ASSERT_EQ(value->get<Array>()->size(), records);
  EXPECT_EQ(*value->get<Array>()->back().find("CFBundleVersion"), Value("1.0"));
}

}  // namespace
