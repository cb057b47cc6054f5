// The AFC packet codec on exact bytes: header layout, the answer checks and the status table.
#include <gtest/gtest.h>

#include <string>

#include "afc/memory_stream.h"
#include "device/link/afc.h"

namespace afc = device::afc;

namespace {

// Builds an answer header with packet number 7, then pads it with `available` zero bytes whatever
// lengths the header claims, so a test can offer fewer bytes than the header promises.
std::vector<std::uint8_t> answer(std::uint64_t entire, std::uint64_t thisLength, std::uint64_t operation,
                                 std::size_t available) {
  const auto head = afc::encodeHeader({entire, thisLength, 7, operation});
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  bytes.resize(afc::kHeaderSize + available, 0);
  return bytes;
}

}  // namespace

// The 43 bytes are the 40-byte header plus the three argument bytes; the four fields at offsets 8,
// 16, 24 and 32 are entire length, this length, packet number and operation, and byte 8 holding 43
// with byte 15 zero shows the low byte comes first.
TEST(AfcCodec, HeaderIsMagicThenFourLittleEndianFields) {
  const auto bytes = afc::encode(afc::op::MakeDirectory, 3, std::vector<std::uint8_t>{'/', 'a', 0});
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, 8), "CFA6LPAA");
  EXPECT_EQ(bytes.size(), 43u);
  EXPECT_EQ(afc::readLittleEndian(std::span(bytes).subspan(8)), 43u);   // entire length
  EXPECT_EQ(afc::readLittleEndian(std::span(bytes).subspan(16)), 43u);  // this length
  EXPECT_EQ(afc::readLittleEndian(std::span(bytes).subspan(24)), 3u);
  EXPECT_EQ(afc::readLittleEndian(std::span(bytes).subspan(32)), 9u);
  EXPECT_EQ(bytes[8], 43);
  EXPECT_EQ(bytes[15], 0);
  EXPECT_EQ(text.substr(40), std::string("/a\0", 3));
}

// The cases pin the rules: this length is at least 40 (39 fails), entire is at least this length
// (47 under 48 fails), and entire is at most kLargestPacket. In {60, 48}, 8 argument bytes and 12
// data bytes follow the header.
TEST(AfcCodec, AnswerLengthsAreCheckedBeforeAnythingMoreIsRead) {
  struct Case {
    std::uint64_t entire, thisLength;
    bool accepted;
  } cases[] = {
      {40, 40, true},
      {48, 48, true},
      {60, 48, true},
      {afc::kLargestPacket, 48, true},
      {afc::kLargestPacket + 1, 48, false},
      {48, 39, false},
      {47, 48, false},
      {~0ULL, 48, false},
  };
  for (const auto& c : cases) {
    // An accepted answer gets exactly its body; a refused one gets 16 spare bytes that must all
    // stay unread.
    const std::size_t available = c.accepted ? c.entire - 40 : 16;
    afctest::MemoryStream stream(answer(c.entire, c.thisLength, 1, available));
    const auto packet = afc::readPacket(stream);
    EXPECT_EQ(packet.has_value(), c.accepted) << c.entire << "/" << c.thisLength;
    if (packet) {
      EXPECT_EQ(packet->arguments.size(), c.thisLength - 40);
      EXPECT_EQ(packet->data.size(), c.entire - c.thisLength);
      EXPECT_EQ(packet->number, 7u);
    } else {
      EXPECT_EQ(stream.unread(), available) << "nothing past the header may be read";
    }
  }
}

// Three failures: a changed first magic byte, a header cut to 39 bytes, and a 60/48 answer that
// needs 20 body bytes but has only 19.
TEST(AfcCodec, WrongMagicAndShortAnswersFail) {
  auto bytes = answer(48, 48, 1, 8);
  bytes[0] = 'X';
  afctest::MemoryStream wrongMagic(bytes);
  EXPECT_FALSE(afc::readPacket(wrongMagic));

  const auto whole = answer(48, 48, 1, 8);
  afctest::MemoryStream shortHeader{std::span(whole).first(39)};
  EXPECT_FALSE(afc::readPacket(shortHeader));

  afctest::MemoryStream shortBody(answer(60, 48, 1, 19));
  EXPECT_FALSE(afc::readPacket(shortBody));
}

// Codes 1 to 23 and 30 to 33 are named; 0, 24 to 29 and anything past 33 count as success.
TEST(AfcCodec, StatusTableNamesTheFailingCodes) {
  const std::map<std::uint64_t, std::string> failing = {
      {1, "UnknownError"}, {2, "OperationHeaderInvalid"}, {3, "NoResources"}, {4, "ReadError"},
      {5, "WriteError"}, {6, "UnknownPacketType"}, {7, "InvalidArgument"}, {8, "ObjectNotFound"},
      {9, "ObjectIsDir"}, {10, "PermDenied"}, {11, "ServiceNotConnected"}, {12, "OperationTimeout"},
      {13, "TooMuchData"}, {14, "EndOfData"}, {15, "OperationNotSupported"}, {16, "ObjectExists"},
      {17, "ObjectBusy"}, {18, "NoSpaceLeft"}, {19, "OperationWouldBlock"}, {20, "IoError"},
      {21, "OperationInterrupted"}, {22, "OperationInProgress"}, {23, "InternalError"},
      {30, "MuxError"}, {31, "NoMemory"}, {32, "NotEnoughData"}, {33, "DirNotEmpty"},
  };
  // The probes sit on both edges of each named range, plus a value beyond 32 bits and the largest
  // 64-bit value.
  for (std::uint64_t code : {0ULL, 1ULL, 18ULL, 23ULL, 24ULL, 29ULL, 30ULL, 33ULL, 34ULL, 1ULL << 40, ~0ULL}) {
    afc::Packet status{afc::op::Status, 0, std::vector<std::uint8_t>(8), {}};
    afc::writeLittleEndian(status.arguments, code);
    const auto outcome = afc::answerStatus(status);
    const auto name = failing.find(code);
    if (name == failing.end()) {
      EXPECT_TRUE(outcome) << code;
    } else {
      ASSERT_FALSE(outcome) << code;
      EXPECT_EQ(outcome.error().message, name->second);
    }
  }
  // statusName gives an empty text for every unnamed code from 0 to 63.
  for (std::uint64_t code = 0; code < 64; ++code) {
    const auto name = failing.find(code);
    EXPECT_EQ(afc::statusName(code), name == failing.end() ? "" : name->second) << code;
  }

  // Only a status answer carries a status; a short one carries no code and is not trusted.
  afc::Packet other{afc::op::OpenFileResult, 0, std::vector<std::uint8_t>(8), {}};
  // Code 18 would be NoSpaceLeft in a status answer, but an open answer's argument is not read as
  // a status.
  afc::writeLittleEndian(other.arguments, 18);
  EXPECT_TRUE(afc::answerStatus(other));
  EXPECT_FALSE(afc::answerStatus(afc::Packet{afc::op::Status, 0, std::vector<std::uint8_t>(7), {}}));
}

// Info text alternates zero-terminated keys and values, and only the even positions are matched as
// keys.
TEST(AfcCodec, FileInfoPairsKeysWithValuesInOrder) {
  const auto value = [](std::string_view text, std::string_view key) {
    return afc::infoValue(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), key);
  };
  using namespace std::string_view_literals;
  const auto info = "st_size\0" "12\0" "st_ifmt\0" "S_IFDIR\0"sv;
  EXPECT_EQ(value(info, "st_size"), "12");
  EXPECT_EQ(value(info, "st_ifmt"), "S_IFDIR");
  EXPECT_EQ(value(info, "12"), std::nullopt) << "a value is never a key";
  // A key with no value after it yields nothing; a final value without its zero byte still counts,
  // as the "b" to "c" case shows.
  EXPECT_EQ(value("st_ifmt\0" "S_IFREG\0" "st_nlink\0"sv, "st_nlink"), std::nullopt);
  EXPECT_EQ(value("a\0\0" "b\0" "c"sv, "a"), "");
  EXPECT_EQ(value("a\0\0" "b\0" "c"sv, "b"), "c");
  EXPECT_EQ(value(""sv, "a"), std::nullopt);
}

// The phone's queued answers are ObjectNotFound for the file info, then an open answer with handle
// zero.
TEST(AfcClient, ZeroFileHandleFailsTheUploadWithNothingMoreSent) {
  std::vector<std::uint8_t> answers;
  const auto append = [&](const std::vector<std::uint8_t>& packet) { answers.insert(answers.end(), packet.begin(), packet.end()); };
  std::vector<std::uint8_t> code(8);
  afc::writeLittleEndian(code, 8);  // file info: ObjectNotFound, which upload passes over
  append(afc::encode(afc::op::Status, 0, code));
  append(afc::encode(afc::op::OpenFileResult, 1, std::vector<std::uint8_t>(8, 0)));

  afctest::MemoryStream phone(answers);
  afc::Client client(phone);
  afctest::BytesSource source({1, 2, 3});
  EXPECT_FALSE(client.upload(source, "/f"));

  // File info sends the bare path "/f"; open sends the 8-byte mode plus "/f" and its zero byte.
  // Nothing follows, so no write or close goes out for a zero handle.
  const std::size_t infoSize = 40 + 2, openSize = 40 + 8 + 3;
  ASSERT_EQ(phone.written.size(), infoSize + openSize);
  EXPECT_EQ(afc::readLittleEndian(std::span(phone.written).subspan(infoSize + 32)), afc::op::OpenFile);
}
